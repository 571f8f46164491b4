// What every windowed search shares: what it looks for, the candidates kept so far with the bound a
// new one must meet, and the indices of a window in a sorted list of network values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "compcalc/model/quantity.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/sorted_search.hpp"

namespace compcalc {

// What a search looks for.
enum class Goal {
  meetRequest,  // the candidates inside the accuracy and every other limit of the request
  nearest,      // the one candidate nearest by worst case, the accuracy and other limits ignored
};

// The best candidates so far and what a new one must beat.
class Ranking {
 public:
  // Keeps the `top` best (all when empty) whose worst error is at most `accepted`; `seeded` is a
  // bound that the worst error of the top-th result cannot exceed.
  Ranking(std::optional<std::size_t> top, double accepted, double seeded)
      : kept_(top, CandidateBefore{}),
        closed_(top && *top == 0),
        accepted_(accepted),
        seeded_(std::min(accepted, seeded)) {}

  // bound - the largest worst error a candidate may have and still enter: what windows are cut to.
  double bound() const {
    if (!kept_.full()) return seeded_;
    return closed_ ? -std::numeric_limits<double>::infinity()
                   : std::min(seeded_, kept_.worst().key.worstError);
  }

  // admits - whether a candidate of this key would enter, before any limit beside the accuracy.
  bool admits(const RankKey& key) const {
    return !closed_ && key.worstError <= accepted_ && (!kept_.full() || key < kept_.worst().key);
  }

  void offer(const Candidate& candidate) { kept_.offer(candidate); }

  // sorted - the kept candidates, best first.
  std::vector<Candidate> sorted() && { return std::move(kept_).sorted(); }

 private:
  RankedList<Candidate, CandidateBefore> kept_;
  bool closed_;  // a top of 0: nothing enters, and there is no worst kept candidate to compare with
  double accepted_;
  double seeded_;
};

// The indices of a sorted list of values inside successive windows. The windows of consecutive
// outer networks lie close together, so each search gallops from where the last one ended.
class WindowCursor {
 public:
  explicit WindowCursor(const std::vector<double>& values) : values_(&values) {}

  // indicesIn - [first, last) of the values inside `window` less `offset`. The window is widened by
  // kWindowSlack of itself before the offset comes off and before the emptiness check: at the best
  // reachable bound an analytic window is one point, whose rounded ends may cross.
  std::pair<std::size_t, std::size_t> indicesIn(const ValueRange& window, double offset = 0) {
    const ValueRange wide = widened(window);
    const double min = wide.min - offset;
    const double max = wide.max - offset;
    if (!(min <= max)) return {0, 0};
    first_ = gallopingBound(*values_, first_, min, false);
    last_ = gallopingBound(*values_, std::max(first_, last_), max, true);
    return {first_, last_};
  }

 private:
  const std::vector<double>* values_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

// holdsAny - whether a value of `sorted` lies inside `window`, widened as WindowCursor widens it,
// less some offset from `offsets`: a test that saves a walk through windows that are all empty.
inline bool holdsAny(const std::vector<double>& sorted, const ValueRange& window, const ValueRange& offsets) {
  const ValueRange wide = widened(window);
  const double min = wide.min - offsets.max;
  const double max = wide.max - offsets.min;
  return min <= max && gallopingBound(sorted, 0, min, false) != gallopingBound(sorted, 0, max, true);
}

// networkValues - the values of networks in their order, for the window searches.
template <class Networks>
std::vector<double> networkValues(const Networks& networks) {
  std::vector<double> values(networks.size());
  std::transform(networks.begin(), networks.end(), values.begin(), [](const auto& n) { return n.value; });
  return values;
}

}  // namespace compcalc
