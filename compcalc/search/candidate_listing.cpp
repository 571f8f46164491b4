#include "compcalc/search/candidate_listing.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <tuple>

#include "compcalc/model/worst_case.hpp"

namespace compcalc {

NetworkBuilds::NetworkBuilds(const PartsSet& set) : maxParts_(set.maxParts) {
  requireNetworkBudget({&set});
  list_.kind = set.kind;
  list_.partValues = set.values;
  std::vector<std::uint16_t> parts(set.values.size());
  for (std::size_t p = 0; p < parts.size(); ++p) parts[p] = static_cast<std::uint16_t>(p);
  const auto& v = set.values;
  forEachBuildOf(
      parts, set.maxParts, [&](NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        list_.networks.push_back({networkValue(set.kind, shape, v[a], v[b], v[c]), {a, b, c}, shape});
      });
  std::sort(list_.networks.begin(), list_.networks.end(), [](const Network& x, const Network& y) {
    return std::tuple(x.value, compcalc::partCount(x.shape), x.shape, x.part) <
           std::tuple(y.value, compcalc::partCount(y.shape), y.shape, y.part);
  });
}

std::uint32_t NetworkBuilds::find(NetworkShape shape, std::uint16_t a, std::uint16_t b,
                                  std::uint16_t c) const {
  const auto& v = list_.partValues;
  // The value as the list computed it, so the search lands on it exactly.
  const auto [first, last] = buildsOf(networkValue(list_.kind, shape, v[a], v[b], v[c]));
  const std::array<std::uint16_t, 3> parts{a, b, c};
  for (std::size_t i = first; i < last; ++i) {
    if (list_.networks[i].shape == shape && list_.networks[i].part == parts)
      return static_cast<std::uint32_t>(i);
  }
  assert(false && "every build of the set is listed");
  return 0;
}

std::pair<std::size_t, std::size_t> NetworkBuilds::buildsOf(double value) const {
  const auto& networks = list_.networks;
  // Equal values lie within 1e-12 relative of `value`, so they start at most that far below it.
  auto first = std::lower_bound(networks.begin(), networks.end(), value * (1 - 2e-12),
                                [](const Network& network, double v) { return network.value < v; });
  while (first != networks.end() && !sameNetworkValue(first->value, value) && first->value < value) ++first;
  auto last = first;
  while (last != networks.end() && sameNetworkValue(last->value, value)) ++last;
  return {static_cast<std::size_t>(first - networks.begin()),
          static_cast<std::size_t>(last - networks.begin())};
}

const NetworkBuilds& SharedBuilds::of(const PartsSet& set) {
  for (const Entry& entry : entries_) {
    if (entry.kind == set.kind && entry.maxParts == set.maxParts && entry.values == set.values)
      return *entry.builds;
  }
  return *entries_
              .emplace_back(Entry{set.kind, set.maxParts, set.values, std::make_unique<NetworkBuilds>(set)})
              .builds;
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

CandidateListing listDividerCandidates(const DividerRequest& request, SharedBuilds& shared,
                                       ListingClock::time_point end, const ListingScope& scope) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  CandidateListing listing;
  const NetworkBuilds& uppers = shared.of(request.upperResistors);
  const NetworkBuilds& lowers = shared.of(request.lowerResistors);
  listing.roles = {&uppers, &lowers};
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
      return !passesLimits(request, uppers.list(), uppers.list().networks[u], lowers.list(),
                           lowers.list().networks[l]);
    });
    if (passing.empty()) continue;
    ListedBlock& block = listing.blocks.emplace_back();
    block.begin[0] = at(listing.builds);
    listing.builds.push_back(static_cast<std::uint32_t>(u));
    block.end[0] = block.begin[1] = at(listing.builds);
    listing.builds.insert(listing.builds.end(), passing.begin(), passing.end());
    block.end[1] = at(listing.builds);
  }
  listing.worstError = [request, &uppers, &lowers](const BuildChoice& choice) {
    return worstError(outputSpan(request, uppers.value(choice[0]), lowers.value(choice[1])), request.target);
  };
  listing.result = [request, &uppers, &lowers](const BuildChoice& choice) {
    return dividerResult(request, uppers.list(), uppers.list().networks[choice[0]], lowers.list(),
                         lowers.list().networks[choice[1]]);
  };
  return listing;
}

CandidateListing listTimingCandidates(const TimingRequest& request, SharedBuilds& shared,
                                      ListingClock::time_point end) {
  assert(request.accuracy);  // a board requirement has one
  const double accepted = acceptedWorstError(*request.accuracy);
  CandidateListing listing;
  const NetworkBuilds& highs = shared.of(request.highParts());
  const NetworkBuilds& lows = shared.of(request.lowParts());
  const NetworkBuilds& capacitors = shared.of(request.capacitors);
  listing.roles = {&highs, &lows, &capacitors};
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
  const auto lowTime = [request, tolerances, &lows, &capacitors](const BuildChoice& choice) {
    return rcTimeSpan(request.factor, lows.value(choice[1]), capacitors.value(choice[2]), tolerances);
  };
  listing.worstError = [request, tolerances, &highs, &lows, &capacitors, lowTime](const BuildChoice& choice) {
    const double offset = request.circuit == TimerCircuit::astable ? lows.value(choice[1]) : 0;
    const Span high =
        rcTimeSpan(request.factor, highs.value(choice[0]) + offset, capacitors.value(choice[2]), tolerances);
    return std::max(worstError(high, request.high), worstError(lowTime(choice), request.low));
  };
  listing.result = [request, &highs, &lows, &capacitors](const BuildChoice& choice) {
    return timingResult(request, highs.list(), lows.list(), capacitors.list(),
                        highs.list().networks[choice[0]], lows.list().networks[choice[1]],
                        capacitors.list().networks[choice[2]]);
  };
  return listing;
}

}  // namespace compcalc
