#include "compcalc/search/candidate_listing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/network_threads.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/search_threads.hpp"

namespace compcalc {

NetworkBuilds::NetworkBuilds(const PartsSet& set, Cutoff* cutoff)
    : parts_(NetworkList::ofParts(set.kind, set.values)), maxParts_(set.maxParts) {
  requireNetworkBudget({&set});
  // Every build is kept unmerged beside the set's merged list, so both must fit the budget.
  const double count = networkCount(set.values.size(), set.maxParts);
  const double bytes = count * static_cast<double>(sizeof(Network) + kPeakBytesPerNetwork);
  if (bytes > static_cast<double>(kNetworkMemoryBudget)) {
    throw UsageError(
        fmt::format("a board's parts set of {:.0f} builds would take {:.0f} MiB with its every "
                    "build, more than the {} MiB a search may use; fewer values, a narrower "
                    "--range or fewer --parts",
                    count, bytes / double(1 << 20), kNetworkMemoryBudget >> 20));
  }
  builds_.reserve(static_cast<std::size_t>(count));
  std::vector<std::uint16_t> parts(set.values.size());
  for (std::size_t p = 0; p < parts.size(); ++p) parts[p] = static_cast<std::uint16_t>(p);
  const auto& v = set.values;
  std::optional<CutoffWatch> watch;
  if (cutoff) watch.emplace(*cutoff);
  forEachBuildOf(parts, set.maxParts,
                 [&](NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
                   if (watch && watch->passed()) throw DeadlinePassed{};
                   builds_.push_back({networkValue(set.kind, shape, v[a], v[b], v[c]), {a, b, c}, shape});
                 });
  sortBuilds(watch);
}

void NetworkBuilds::sortBuilds(std::optional<CutoffWatch>& watch) {
  const auto before = [](const Network& x, const Network& y) {
    return std::tuple(x.value, compcalc::partCount(x.shape), x.shape, x.part) <
           std::tuple(y.value, compcalc::partCount(y.shape), y.shape, y.part);
  };
  // In runs of kSortedRun builds, each sorted between two looks at the clock (a few ms each), then
  // merged pairwise, a look before each merge (the last moves every build once): one sort of the
  // 15 million builds the budget allows would take seconds that no deadline could cut. The order
  // is total (no two builds share shape and parts), so this is the one order std::sort gives.
  const auto at = [&](std::size_t i) { return builds_.begin() + static_cast<std::ptrdiff_t>(i); };
  const std::size_t n = builds_.size();
  const auto stopIfPassed = [&] {
    if (watch && watch->passedNow()) throw DeadlinePassed{};
  };
  for (std::size_t begin = 0; begin < n; begin += kSortedRun) {
    stopIfPassed();
    std::sort(at(begin), at(std::min(n, begin + kSortedRun)), before);
  }
  for (std::size_t run = kSortedRun; run < n; run *= 2) {
    for (std::size_t begin = 0; begin + run < n; begin += 2 * run) {
      stopIfPassed();
      std::inplace_merge(at(begin), at(begin + run), at(std::min(n, begin + 2 * run)), before);
    }
  }
}

std::uint32_t NetworkBuilds::find(NetworkShape shape, std::uint16_t a, std::uint16_t b,
                                  std::uint16_t c) const {
  const auto& v = partValues();
  // The value as the list computed it, so the search lands on it exactly.
  const auto [first, last] = buildsOf(networkValue(kind(), shape, v[a], v[b], v[c]));
  const std::array<std::uint16_t, 3> parts{a, b, c};
  for (std::size_t i = first; i < last; ++i) {
    if (builds_[i].shape == shape && builds_[i].part == parts) return static_cast<std::uint32_t>(i);
  }
  throw std::logic_error("a build missing from its set's list of every build");
}

std::pair<std::size_t, std::size_t> NetworkBuilds::buildsOf(double value) const {
  // Equal values lie within 1e-12 relative of `value`, so they start at most that far below it.
  auto first = std::lower_bound(builds_.begin(), builds_.end(), value * (1 - 2e-12),
                                [](const Network& network, double v) { return network.value < v; });
  while (first != builds_.end() && !sameNetworkValue(first->value, value) && first->value < value) ++first;
  auto last = first;
  while (last != builds_.end() && sameNetworkValue(last->value, value)) ++last;
  return {static_cast<std::size_t>(first - builds_.begin()),
          static_cast<std::size_t>(last - builds_.begin())};
}

std::shared_ptr<const NetworkBuilds> networkBuildsOf(const PartsSet& set, Cutoff* cutoff) {
  return sharedOfSet<NetworkBuilds>(set, [&] { return NetworkBuilds(set, cutoff); });
}

namespace {

// How many outer builds go between two looks at the clock: up to thousands of spans each on E96
// with two parts, so a few at a time keep a listing within milliseconds of its end.
constexpr std::size_t kClockStride = 8;

// The outer builds worth a thread of a listing: a divider's upper builds take microseconds each
// (a bisection and the passing lower builds), a timer's capacitors tens to hundreds (a bisection
// per passing R0 of the 555); handing a thread its share costs tens of microseconds.
constexpr std::size_t kUppersPerThread = 256;
constexpr std::size_t kCapacitorsPerThread = 16;

// The builds of `builds` whose span (of `spanOf` their value) passes `target` within `accepted`:
// their range found by bisection, then each checked; one that passes but not `keep` sets `leftOut`. Where
// spans rise with the value, the low end of the span reaching the window is a suffix and its high end staying
// inside it a prefix (the reverse where they fall); the two halves of the worst error are the two halves of
// its maximum, each divided by the target as worstError divides it, so the bisection cuts where the check
// would.
template <class SpanOf, class Keep>
void addPassing(const NetworkBuilds& builds, const SpanOf& spanOf, double target, double accepted,
                bool rising, const Keep& keep, std::vector<std::uint32_t>& out, bool& leftOut,
                CutoffWatch& watch) {
  const auto lowEndInside = [&](std::size_t b) {
    return (target - spanOf(builds.value(b)).min) / target <= accepted;
  };
  const auto highEndInside = [&](std::size_t b) {
    return (spanOf(builds.value(b)).max - target) / target <= accepted;
  };
  // The first build of [lo, hi) where `holds` turns from false to true (or true to false).
  const auto turn = [](std::size_t lo, std::size_t hi, const auto& holds, bool becomes) {
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (holds(mid) == becomes)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const std::size_t count = builds.count();
  const std::size_t first = rising ? turn(0, count, lowEndInside, true) : turn(0, count, highEndInside, true);
  const std::size_t last =
      rising ? turn(first, count, highEndInside, false) : turn(first, count, lowEndInside, false);
  for (std::size_t b = first; b < last && !watch.passed(); ++b) {
    const Span span = spanOf(builds.value(b));
    if (lostInRounding(span, target) || worstError(span, target) > accepted) continue;
    if (keep(b))
      out.push_back(static_cast<std::uint32_t>(b));
    else
      leftOut = true;
  }
}

// The costed part values of the builds of a pair's two lists as numbers, one per value, to hold a
// pair inside a scope. Values within 1e-9 relative are one, as a board merges them, so a pair is
// never counted above the board's count. Numbering millions of builds takes a good part of a
// second: it stops once the deadline of `cutoff` has passed, the count then unfit for within(),
// and a listing of that cutoff lists nothing more.
class ScopeCount {
 public:
  ScopeCount(const NetworkBuilds& uppers, const NetworkBuilds& lowers, const ListingScope& scope,
             Cutoff& cutoff)
      : scope_(scope), watch_(cutoff), uppers_(numbered(uppers)), lowers_(numbered(lowers)) {}

  bool within(std::size_t upper, std::size_t lower) const {
    const Costed& a = uppers_[upper];
    const Costed& b = lowers_[lower];
    std::size_t count = a.count;
    for (std::size_t i = 0; i < b.count; ++i) count += !a.holds(b.numbers[i]);
    return count <= scope_.mostValues;
  }

 private:
  // The distinct costed numbers of one build: at most three parts.
  struct Costed {
    std::array<int, 3> numbers{};
    std::size_t count = 0;
    bool holds(int number) const {
      return std::find(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(count), number) !=
             numbers.begin() + static_cast<std::ptrdiff_t>(count);
    }
  };

  std::vector<Costed> numbered(const NetworkBuilds& builds) {
    // A listing that starts past its deadline lists nothing: no numbers either.
    if (watch_.passedNow()) return {};
    std::vector<int> numberOf;  // per part; -1 for a free one
    for (const double v : builds.partValues()) {
      if (scope_.free && scope_.free->contains(v)) {
        numberOf.push_back(-1);
        continue;
      }
      const auto same = [&](double w) { return std::fabs(v - w) <= 1e-9 * std::max(v, w); };
      const auto at = std::find_if(distinct_.begin(), distinct_.end(), same);
      numberOf.push_back(static_cast<int>(at - distinct_.begin()));
      if (at == distinct_.end()) distinct_.push_back(v);
    }
    std::vector<Costed> costed(builds.count());
    for (std::size_t b = 0; b < builds.count() && !watch_.passed(); ++b) {
      for (int p = 0; p < builds.partCount(b); ++p) {
        const int number = numberOf[builds.part(b, p)];
        if (number >= 0 && !costed[b].holds(number)) costed[b].numbers[costed[b].count++] = number;
      }
    }
    return costed;
  }

  const ListingScope& scope_;
  CutoffWatch watch_;
  std::vector<double> distinct_;  // the costed values numbered so far
  std::vector<Costed> uppers_;
  std::vector<Costed> lowers_;
};

// What one chunk of a listing's outer builds lists: blocks over builds of its own, joined to the
// other chunks' in order at the end.
struct ListedPart {
  std::vector<std::uint32_t> builds;
  std::vector<ListedBlock> blocks;
  std::vector<std::uint32_t> passing;  // scratch of one outer build
  std::vector<std::uint32_t> morePassing;
  bool leftOut = false;  // some passing candidate lay outside the listing's scope

  // add - a block of one range of builds per role.
  void add(std::initializer_list<std::span<const std::uint32_t>> ranges) {
    ListedBlock& block = blocks.emplace_back();
    std::size_t role = 0;
    for (const std::span<const std::uint32_t> range : ranges) {
      block.begin[role] = static_cast<std::uint32_t>(builds.size());
      builds.insert(builds.end(), range.begin(), range.end());
      block.end[role] = static_cast<std::uint32_t>(builds.size());
      ++role;
    }
  }
};

// listInChunks - listOne(i, part, watch) for every outer build i of [0, count), in chunks shared out
// to threads of about `outersPerThread` builds each, the chunks' blocks joined in the order of i:
// the listing is the same for any count of threads. Stops once the deadline of `cutoff` has passed
// (listOne stopping its own loops at watch.passed()), the listing then incomplete.
template <class ListOne>
void listInChunks(CandidateListing& listing, std::size_t count, std::size_t outersPerThread, Cutoff& cutoff,
                  const ListOne& listOne) {
  const int threads = threadsFor(count, outersPerThread);
  const Slices slices{count, threads};
  std::vector<ListedPart> parts(slices.chunks());
  inThreads(threads, [&](int t) {
    CutoffWatch watch(cutoff);
    for (std::size_t c = static_cast<std::size_t>(t); c < slices.chunks();
         c += static_cast<std::size_t>(threads)) {
      for (std::size_t i = slices.begin(c); i < slices.end(c); ++i) {
        if ((i - slices.begin(c)) % kClockStride == 0 && watch.passedNow()) break;
        listOne(i, parts[c], watch);
        // An outer build that the deadline cut may have listed only some of its candidates.
        if (watch.passed()) break;
      }
    }
  });
  for (const ListedPart& part : parts) {
    listing.scopeLeftOut = listing.scopeLeftOut || part.leftOut;
    const auto offset = static_cast<std::uint32_t>(listing.builds.size());
    listing.builds.insert(listing.builds.end(), part.builds.begin(), part.builds.end());
    for (ListedBlock block : part.blocks) {
      for (std::size_t role = 0; role < listing.roles.size(); ++role) {
        block.begin[role] += offset;
        block.end[role] += offset;
      }
      listing.blocks.push_back(block);
    }
  }
  listing.complete = !cutoff.reached();
}

}  // namespace

CandidateListing listDividerCandidates(const DividerRequest& request, const ListingDeadlines& deadlines,
                                       const ListingScope& scope) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  Cutoff buildCutoff(deadlines.build);
  CandidateListing listing;
  listing.roles = {networkBuildsOf(request.upperResistors, &buildCutoff),
                   networkBuildsOf(request.lowerResistors, &buildCutoff)};
  Cutoff cutoff(deadlines.list);
  const NetworkBuilds& uppers = *listing.roles[0];
  const NetworkBuilds& lowers = *listing.roles[1];
  // A divider's and a three-terminal regulator's output rises with the lower network; a feedback
  // regulator's falls with its bottom one.
  const bool rising = request.circuit != FeedbackCircuit::feedbackRegulator;
  // Most of a board's requirements have no limit beside the accuracy: their pairs need no check.
  const bool limited = hasLimits(request);
  const std::optional<ScopeCount> scoped =
      scope.mostValues < 6 ? std::optional<ScopeCount>(std::in_place, uppers, lowers, scope, cutoff)
                           : std::nullopt;
  listInChunks(listing, uppers.count(), kUppersPerThread, cutoff,
               [&](std::size_t u, ListedPart& part, CutoffWatch& watch) {
                 const double upper = uppers.value(u);
                 const auto inScope = [&](std::size_t l) { return !scoped || scoped->within(u, l); };
                 std::vector<std::uint32_t>& passing = part.passing;
                 passing.clear();
                 addPassing(
                     lowers, [&](double lower) { return outputSpan(request, upper, lower); }, request.target,
                     accepted, rising, inScope, passing, part.leftOut, watch);
                 if (limited) {
                   std::erase_if(passing, [&](std::uint32_t l) {
                     return !passesLimits(request, uppers.parts(), uppers.network(u), lowers.parts(),
                                          lowers.network(l));
                   });
                 }
                 const auto outer = static_cast<std::uint32_t>(u);
                 if (!passing.empty()) part.add({std::span(&outer, 1), passing});
               });
  // The functions hold the builds they read, as the listing does.
  listing.worstError = [request, uppers = listing.roles[0],
                        lowers = listing.roles[1]](const BuildChoice& choice) {
    return worstError(outputSpan(request, uppers->value(choice[0]), lowers->value(choice[1])),
                      request.target);
  };
  listing.result = [request, uppers = listing.roles[0],
                    lowers = listing.roles[1]](const BuildChoice& choice) {
    return dividerResult(request, uppers->parts(), uppers->network(choice[0]), lowers->parts(),
                         lowers->network(choice[1]));
  };
  return listing;
}

CandidateListing listTimingCandidates(const TimingRequest& request, const ListingDeadlines& deadlines) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  Cutoff buildCutoff(deadlines.build);
  CandidateListing listing;
  listing.roles = {networkBuildsOf(request.highParts(), &buildCutoff),
                   networkBuildsOf(request.lowParts(), &buildCutoff),
                   networkBuildsOf(request.capacitors, &buildCutoff)};
  Cutoff cutoff(deadlines.list);
  const NetworkBuilds& highs = *listing.roles[0];
  const NetworkBuilds& lows = *listing.roles[1];
  const NetworkBuilds& capacitors = *listing.roles[2];
  const Tolerances tolerances{request.resistors.tolerance, request.capacitors.tolerance};
  const bool astable = request.circuit == TimerCircuit::astable;
  const auto always = [](std::size_t) { return true; };
  listInChunks(listing, capacitors.count(), kCapacitorsPerThread, cutoff,
               [&](std::size_t c, ListedPart& part, CutoffWatch& watch) {
                 const double capacitance = capacitors.value(c);
                 const auto timeOf = [&](double offset) {
                   return [&, offset](double resistance) {
                     return rcTimeSpan(request.factor, resistance + offset, capacitance, tolerances);
                   };
                 };
                 std::vector<std::uint32_t>& lowPassing = part.passing;
                 std::vector<std::uint32_t>& highPassing = part.morePassing;
                 lowPassing.clear();
                 addPassing(lows, timeOf(0), request.low, accepted, true, always, lowPassing, part.leftOut,
                            watch);
                 if (lowPassing.empty()) return;
                 const auto cap = static_cast<std::uint32_t>(c);
                 if (!astable) {
                   highPassing.clear();
                   addPassing(highs, timeOf(0), request.high, accepted, true, always, highPassing,
                              part.leftOut, watch);
                   if (!highPassing.empty()) part.add({highPassing, lowPassing, std::span(&cap, 1)});
                   return;
                 }
                 // The 555 charges through RA + RB: RA's window is the high time's less RB.
                 for (const std::uint32_t rb : lowPassing) {
                   if (watch.passed()) break;
                   highPassing.clear();
                   addPassing(highs, timeOf(lows.value(rb)), request.high, accepted, true, always,
                              highPassing, part.leftOut, watch);
                   if (!highPassing.empty()) part.add({highPassing, std::span(&rb, 1), std::span(&cap, 1)});
                 }
               });
  // The functions hold the builds they read, as the listing does.
  listing.worstError = [request, tolerances, roles = listing.roles](const BuildChoice& choice) {
    const double low = roles[1]->value(choice[1]);
    const double capacitance = roles[2]->value(choice[2]);
    const double offset = request.circuit == TimerCircuit::astable ? low : 0;
    const Span high =
        rcTimeSpan(request.factor, roles[0]->value(choice[0]) + offset, capacitance, tolerances);
    return std::max(worstError(high, request.high),
                    worstError(rcTimeSpan(request.factor, low, capacitance, tolerances), request.low));
  };
  listing.result = [request, roles = listing.roles](const BuildChoice& choice) {
    return timingResult(request, roles[0]->parts(), roles[1]->parts(), roles[2]->parts(),
                        roles[0]->network(choice[0]), roles[1]->network(choice[1]),
                        roles[2]->network(choice[2]));
  };
  return listing;
}

}  // namespace compcalc
