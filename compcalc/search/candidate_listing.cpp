#include "compcalc/search/candidate_listing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/worst_case.hpp"

namespace compcalc {

NetworkBuilds::NetworkBuilds(const PartsSet& set)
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
  forEachBuildOf(parts, set.maxParts,
                 [&](NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
                   builds_.push_back({networkValue(set.kind, shape, v[a], v[b], v[c]), {a, b, c}, shape});
                 });
  std::sort(builds_.begin(), builds_.end(), [](const Network& x, const Network& y) {
    return std::tuple(x.value, compcalc::partCount(x.shape), x.shape, x.part) <
           std::tuple(y.value, compcalc::partCount(y.shape), y.shape, y.part);
  });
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

std::shared_ptr<const NetworkBuilds> networkBuildsOf(const PartsSet& set) {
  return sharedOfSet<NetworkBuilds>(set, [&] { return NetworkBuilds(set); });
}

namespace {

// How many outer builds go between two looks at the clock: a few thousand spans, microseconds.
constexpr std::size_t kClockStride = 64;

// The builds of `builds` whose span (of `spanOf` their value) passes `target` within `accepted`:
// their range found by bisection, then each checked. Where spans rise with the value, the low end
// of the span reaching the window is a suffix and its high end staying inside it a prefix (the
// reverse where they fall); the two halves of the worst error are the two halves of its maximum,
// each divided by the target as worstError divides it, so the bisection cuts where the check would.
template <class SpanOf, class Keep>
void addPassing(const NetworkBuilds& builds, const SpanOf& spanOf, double target, double accepted,
                bool rising, const Keep& keep, std::vector<std::uint32_t>& out) {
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
  for (std::size_t b = first; b < last; ++b) {
    if (!keep(b)) continue;
    const Span span = spanOf(builds.value(b));
    if (!lostInRounding(span, target) && worstError(span, target) <= accepted)
      out.push_back(static_cast<std::uint32_t>(b));
  }
}

// The costed part values of the builds of a pair's two lists as numbers, one per value, to hold a
// pair inside a scope. Values within 1e-9 relative are one, as a board merges them, so a pair is
// never counted above the board's count.
class ScopeCount {
 public:
  ScopeCount(const NetworkBuilds& uppers, const NetworkBuilds& lowers, const ListingScope& scope)
      : scope_(scope), uppers_(numbered(uppers)), lowers_(numbered(lowers)) {}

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
    for (std::size_t b = 0; b < builds.count(); ++b) {
      for (int p = 0; p < builds.partCount(b); ++p) {
        const int number = numberOf[builds.part(b, p)];
        if (number >= 0 && !costed[b].holds(number)) costed[b].numbers[costed[b].count++] = number;
      }
    }
    return costed;
  }

  const ListingScope& scope_;
  std::vector<double> distinct_;  // the costed values numbered so far
  std::vector<Costed> uppers_;
  std::vector<Costed> lowers_;
};

std::uint32_t at(const std::vector<std::uint32_t>& builds) {
  return static_cast<std::uint32_t>(builds.size());
}

}  // namespace

CandidateListing listDividerCandidates(const DividerRequest& request, ListingClock::time_point end,
                                       const ListingScope& scope) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  CandidateListing listing;
  listing.roles = {networkBuildsOf(request.upperResistors), networkBuildsOf(request.lowerResistors)};
  const NetworkBuilds& uppers = *listing.roles[0];
  const NetworkBuilds& lowers = *listing.roles[1];
  // A divider's output rises with its lower network; a regulator's falls with its bottom one.
  const bool rising = request.circuit == FeedbackCircuit::divider;
  std::vector<std::uint32_t> passing;
  const std::optional<ScopeCount> scoped =
      scope.mostValues < 6 ? std::optional<ScopeCount>(std::in_place, uppers, lowers, scope) : std::nullopt;
  for (std::size_t u = 0; u < uppers.count(); ++u) {
    if (u % kClockStride == 0 && ListingClock::now() >= end) {
      listing.complete = false;
      break;
    }
    const double upper = uppers.value(u);
    const auto inScope = [&](std::size_t l) { return !scoped || scoped->within(u, l); };
    passing.clear();
    addPassing(
        lowers, [&](double lower) { return outputSpan(request, upper, lower); }, request.target, accepted,
        rising, inScope, passing);
    std::erase_if(passing, [&](std::uint32_t l) {
      return !passesLimits(request, uppers.parts(), uppers.network(u), lowers.parts(), lowers.network(l));
    });
    if (passing.empty()) continue;
    ListedBlock& block = listing.blocks.emplace_back();
    block.begin[0] = at(listing.builds);
    listing.builds.push_back(static_cast<std::uint32_t>(u));
    block.end[0] = block.begin[1] = at(listing.builds);
    listing.builds.insert(listing.builds.end(), passing.begin(), passing.end());
    block.end[1] = at(listing.builds);
  }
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

CandidateListing listTimingCandidates(const TimingRequest& request, ListingClock::time_point end) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  CandidateListing listing;
  listing.roles = {networkBuildsOf(request.highParts()), networkBuildsOf(request.lowParts()),
                   networkBuildsOf(request.capacitors)};
  const NetworkBuilds& highs = *listing.roles[0];
  const NetworkBuilds& lows = *listing.roles[1];
  const NetworkBuilds& capacitors = *listing.roles[2];
  const Tolerances tolerances{request.resistors.tolerance, request.capacitors.tolerance};
  const bool astable = request.circuit == TimerCircuit::astable;
  std::vector<std::uint32_t> lowPassing;
  std::vector<std::uint32_t> highPassing;
  const auto always = [](std::size_t) { return true; };
  // Appends a block of the high builds `highsOf`, the low builds `lowsOf` and the capacitor `c`.
  const auto addBlock = [&](std::span<const std::uint32_t> highsOf, std::span<const std::uint32_t> lowsOf,
                            std::uint32_t c) {
    ListedBlock& block = listing.blocks.emplace_back();
    block.begin[0] = at(listing.builds);
    listing.builds.insert(listing.builds.end(), highsOf.begin(), highsOf.end());
    block.end[0] = block.begin[1] = at(listing.builds);
    listing.builds.insert(listing.builds.end(), lowsOf.begin(), lowsOf.end());
    block.end[1] = block.begin[2] = at(listing.builds);
    listing.builds.push_back(c);
    block.end[2] = at(listing.builds);
  };
  for (std::size_t c = 0; c < capacitors.count(); ++c) {
    if (c % kClockStride == 0 && ListingClock::now() >= end) {
      listing.complete = false;
      break;
    }
    const double capacitance = capacitors.value(c);
    const auto timeOf = [&](double offset) {
      return [&, offset](double resistance) {
        return rcTimeSpan(request.factor, resistance + offset, capacitance, tolerances);
      };
    };
    lowPassing.clear();
    addPassing(lows, timeOf(0), request.low, accepted, true, always, lowPassing);
    if (lowPassing.empty()) continue;
    const auto cap = static_cast<std::uint32_t>(c);
    if (!astable) {
      highPassing.clear();
      addPassing(highs, timeOf(0), request.high, accepted, true, always, highPassing);
      if (!highPassing.empty()) addBlock(highPassing, lowPassing, cap);
      continue;
    }
    // The 555 charges through RA + RB: RA's window is the high time's less RB.
    for (const std::uint32_t rb : lowPassing) {
      highPassing.clear();
      addPassing(highs, timeOf(lows.value(rb)), request.high, accepted, true, always, highPassing);
      if (!highPassing.empty()) addBlock(highPassing, std::span(&rb, 1), cap);
    }
  }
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
