// Every passing candidate of a request in a compact form, for the board search of bom: the builds
// of its networks and nothing else (no texts, no results), in blocks whose every choice passes.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/deadline_watch.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/divider.hpp"
#include "compcalc/search/result.hpp"
#include "compcalc/search/timing.hpp"

namespace compcalc {

// forEachBuildOf - `visit(shape, a, b, c)` for every build of up to `maxParts` of the parts `parts`
// (indices, ascending), its unused parts 0. Parts that commute are taken in ascending order, so no
// build comes twice.
template <class Visit>
void forEachBuildOf(std::span<const std::uint16_t> parts, int maxParts, const Visit& visit) {
  const std::size_t n = parts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t a = parts[i];
    visit(NetworkShape::single, a, std::uint16_t{0}, std::uint16_t{0});
    for (std::size_t j = i; maxParts >= 2 && j < n; ++j) {
      const std::uint16_t b = parts[j];
      visit(NetworkShape::series, a, b, std::uint16_t{0});
      visit(NetworkShape::parallel, a, b, std::uint16_t{0});
      for (std::size_t k = 0; maxParts >= 3 && k < n; ++k) {
        const std::uint16_t c = parts[k];
        if (k >= j) {
          visit(NetworkShape::seriesOfThree, a, b, c);
          visit(NetworkShape::parallelOfThree, a, b, c);
        }
        visit(NetworkShape::parallelThenSeries, a, b, c);
        visit(NetworkShape::seriesThenParallel, a, b, c);
      }
    }
  }
}

// Every build of one parts set: each shape and choice of parts, so that 1k+3k and 2k+2k are two
// builds of one value. Ascending by value, then fewest parts, shape and part indices.
class NetworkBuilds {
 public:
  // NetworkBuilds - the builds of `set`; throws DeadlinePassed once the deadline of `cutoff` (none:
  // no deadline) has passed.
  explicit NetworkBuilds(const PartsSet& set, Cutoff* cutoff = nullptr);

  // What the board search reads of a build; the networks themselves go to the results alone.
  std::size_t count() const { return builds_.size(); }
  double value(std::size_t build) const { return builds_[build].value; }
  int partCount(std::size_t build) const { return compcalc::partCount(builds_[build].shape); }
  // The index of its part `p` (0..partCount - 1) in partValues().
  std::uint16_t part(std::size_t build, int p) const {
    return builds_[build].part[static_cast<std::size_t>(p)];
  }
  const std::vector<double>& partValues() const { return parts_.partValues(); }
  ComponentKind kind() const { return parts_.kind(); }
  int maxParts() const { return maxParts_; }
  const Network& network(std::size_t build) const { return builds_[build]; }
  // parts - the list of no networks that the results read a build's parts and text through.
  const NetworkList& parts() const { return parts_; }

  // buildsOf - [first, last) of the builds of `value` (equal to 1e-12 relative).
  std::pair<std::size_t, std::size_t> buildsOf(double value) const;

  // find - the build of `shape` with the parts a, b, c (as forEachBuildOf gives them).
  std::uint32_t find(NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) const;

 private:
  // sortBuilds - builds_ in their order, throwing DeadlinePassed once the watch's deadline passed.
  void sortBuilds(std::optional<CutoffWatch>& watch);

  static constexpr std::size_t kSortedRun = std::size_t{1} << 16;

  NetworkList parts_;
  std::vector<Network> builds_;
  int maxParts_;
};

// networkBuildsOf - the builds of `set` (its kind, values and part count; the tolerance plays no
// part), made once for all the requests that use it while a SharedNetworkLists lives; throws
// DeadlinePassed, keeping none, once the deadline of `cutoff` has passed.
std::shared_ptr<const NetworkBuilds> networkBuildsOf(const PartsSet& set, Cutoff* cutoff = nullptr);

// One choice of a build per network role, in the layout's role order (unused roles 0).
using BuildChoice = std::array<std::uint32_t, 3>;

// A block of passing candidates: every choice of one build from each role's range passes. The
// ranges index CandidateListing::builds, the builds in each ascending.
struct ListedBlock {
  std::array<std::uint32_t, 3> begin{};
  std::array<std::uint32_t, 3> end{};
};

struct CandidateListing {
  std::vector<std::shared_ptr<const NetworkBuilds>> roles;  // per network role
  std::vector<std::uint32_t> builds;
  std::vector<ListedBlock> blocks;
  // False when the deadline cut the listing short: the blocks then hold only some candidates.
  bool complete = true;
  // Whether a passing candidate was left out for its scope (ListingScope): the blocks then hold
  // none of more values than the scope's, not every candidate.
  bool scopeLeftOut = false;
  // The worst-case error of a listed choice, and its full result (texts, quantities).
  std::function<double(const BuildChoice&)> worstError;
  std::function<Result(const BuildChoice&)> result;

  std::span<const std::uint32_t> range(const ListedBlock& block, std::size_t role) const {
    return {builds.data() + block.begin[role], builds.data() + block.end[role]};
  }
};

// forEachChoice - `visit(choice)` for every choice of one build of each role's `ranges` (at most
// three roles), counted like an odometer; nothing when a range is empty.
template <class Visit>
void forEachChoice(const std::vector<std::span<const std::uint32_t>>& ranges, const Visit& visit) {
  const std::size_t roles = ranges.size();
  if (std::any_of(ranges.begin(), ranges.end(), [](const auto& range) { return range.empty(); })) return;
  std::array<std::size_t, 3> at{};
  while (true) {
    BuildChoice choice{};
    for (std::size_t role = 0; role < roles; ++role) choice[role] = ranges[role][at[role]];
    visit(choice);
    std::size_t role = 0;
    while (role < roles && ++at[role] == ranges[role].size()) at[role++] = 0;
    if (role == roles) return;
  }
}

// When a listing must end: its loops at `list`, the builds of its networks, without which it lists
// nothing, at `build` (a board's own deadline, which the listing's share of it leaves room before).
struct ListingDeadlines {
  Deadline list;
  Deadline build;
};

// What a listing may leave out: candidates of more than `mostValues` distinct resistor part values,
// those on `free` not counted. A saving only: a listing may still hold some of them.
struct ListingScope {
  std::size_t mostValues = SIZE_MAX;
  const PreferredValues* free = nullptr;  // with mostValues
};

// listDividerCandidates - every pair of builds of a divider or regulator inside its accuracy and
// every limit (power checked on each build) and inside `scope`, one block per upper build; stops
// at deadlines.list, incomplete, or throws DeadlinePassed when deadlines.build passed before the
// builds of its networks were made.
CandidateListing listDividerCandidates(const DividerRequest& request, const ListingDeadlines& deadlines,
                                       const ListingScope& scope);

// listTimingCandidates - every choice of R1 (RA), R0 (RB) and C builds inside the accuracy. For the
// steered circuit the two resistor networks are independent once C is fixed, so each C build
// takes one block of both; the 555's RA depends on RB, so there a block is one C and RB build.
// Stops at the deadlines as listDividerCandidates does; it takes no scope, its blocks holding every
// choice of their builds.
CandidateListing listTimingCandidates(const TimingRequest& request, const ListingDeadlines& deadlines);

}  // namespace compcalc
