// A bound on the worst error of the top-th result before a windowed walk starts, from a few
// candidates near the ideal networks. Without it the windows of the first outer networks would
// span every inner one until `top` candidates pass, which under a power limit that removes all
// small networks means nearly every pair.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "compcalc/model/deadline_watch.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/sorted_search.hpp"

namespace compcalc {

// About this many outer networks are seeded per result at first: seeding every one took a sixth of
// an E24 three-part divider run, and a seed list of every E24 three-part capacitor 2 GB.
inline constexpr std::size_t kSeedsPerResult = 64;
// Seeds kept per result for the limit checks, best first.
inline constexpr std::size_t kSeedsKeptPerResult = 4;
// When too few seeds pass, the stride shrinks by this factor; at stride 1 the kept seeds grow by it.
inline constexpr std::size_t kSeedStep = 16;

// A candidate's worst error and the indices of its networks.
struct Seed {
  double worstError;
  std::array<std::uint32_t, 3> index;
};

// seededBound - the worst error of the top-th best seed for which `passes(seed)` holds, the seeds
// handed to `offer` by `offerSeeds(stride, offer, watch)` from every stride-th of `outerCount` outer
// networks, which stops once watch.passed() (the deadline of `cutoff`); infinity when fewer than
// `top` pass at stride 1 with every seed kept, or the deadline has passed. Every seed must be a
// candidate the walk admits, so that no result of the walk can be worse than the bound.
template <class OfferSeeds, class Passes>
double seededBound(std::size_t outerCount, std::size_t top, OfferSeeds offerSeeds, Passes passes,
                   Cutoff& cutoff) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  if (top == 0) return kNone;
  const auto better = [](const Seed& x, const Seed& y) { return x.worstError < y.worstError; };
  std::size_t stride = std::max<std::size_t>(1, outerCount / (kSeedsPerResult * top));
  CutoffWatch watch(cutoff);
  for (std::size_t keep = kSeedsKeptPerResult * top;;) {
    RankedList<Seed, decltype(better)> best(keep, better);
    std::size_t offered = 0;
    offerSeeds(
        stride,
        [&](const Seed& seed) {
          best.offer(seed);
          ++offered;
        },
        watch);
    std::size_t passed = 0;
    for (const Seed& seed : std::move(best).sorted()) {
      if (watch.passed()) return kNone;
      if (passes(seed) && ++passed == top) return seed.worstError;
    }
    if (watch.passedNow()) return kNone;
    if (stride > 1) {
      stride = std::max<std::size_t>(1, stride / kSeedStep);
    } else if (offered > keep) {
      keep *= kSeedStep;  // at most kSeedStep times the seeds offered
    } else {
      return kNone;
    }
  }
}

// nearestIndices - [first, last) of up to `side` values on each side of `ideal` in `sorted` (which
// boundOf can search), found by galloping from `hint`, which then holds the place of `ideal` for the
// next search.
template <class Sorted>
std::pair<std::size_t, std::size_t> nearestIndices(const Sorted& sorted, std::size_t& hint, double ideal,
                                                   std::size_t side) {
  hint = boundOf(sorted, hint, ideal, false);
  return {hint >= side ? hint - side : 0, std::min(sorted.size(), hint + side)};
}

}  // namespace compcalc
