// The best N of a stream of candidates, or all of them, in ranking order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace compcalc {

// Keeps the `capacity` smallest candidates by `Before` (all when capacity is empty); a heap whose
// top is the worst kept, so offering a candidate costs one comparison once the list is full.
template <class Candidate, class Before>
class RankedList {
 public:
  RankedList(std::optional<std::size_t> capacity, Before before) : capacity_(capacity), before_(before) {}

  // full - whether a new candidate must beat the worst kept one.
  bool full() const { return capacity_ && kept_.size() >= *capacity_; }

  std::size_t size() const { return kept_.size(); }

  // worst - the worst kept candidate; only when full() and the capacity is not 0.
  const Candidate& worst() const { return kept_.front(); }

  // offer - keeps `candidate` if it ranks among the best; returns whether it was kept.
  bool offer(const Candidate& candidate) {
    if (capacity_ && *capacity_ == 0) return false;
    if (full()) {
      if (!before_(candidate, kept_.front())) return false;
      std::pop_heap(kept_.begin(), kept_.end(), before_);
      kept_.back() = candidate;
    } else {
      kept_.push_back(candidate);
    }
    std::push_heap(kept_.begin(), kept_.end(), before_);
    return true;
  }

  // kept - the kept candidates, in no particular order.
  const std::vector<Candidate>& kept() const { return kept_; }

  // sorted - the kept candidates, best first.
  std::vector<Candidate> sorted() && {
    std::sort_heap(kept_.begin(), kept_.end(), before_);
    return std::move(kept_);
  }

 private:
  std::optional<std::size_t> capacity_;
  Before before_;
  std::vector<Candidate> kept_;
};

}  // namespace compcalc
