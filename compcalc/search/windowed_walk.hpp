// What every windowed search shares: what it looks for, the candidates kept so far with the bound a
// new one must meet, and the indices of a window in a sorted list of network values.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "compcalc/model/deadline_watch.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/network_threads.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranked_list.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/result.hpp"
#include "compcalc/search/search_threads.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/sorted_search.hpp"

namespace compcalc {

// What a search looks for.
enum class Goal {
  meetRequest,  // the candidates inside the accuracy and every other limit of the request
  nearest,      // the one candidate nearest by worst case, the accuracy and other limits ignored
};

// The tightest bound that any thread of one walk has reached, for the part count that the walk's
// every window is cut for (0 for any). Each thread keeps a list of its own, and a candidate that
// cannot enter one thread's full list cannot enter the merged one either, so every thread may cut
// its windows to the bound of the best list so far: without it a thread whose share held no good
// pair walked wide windows to the end (the best reachable walk of an E24 three-part divider ran
// 2.3 times as fast on 15 threads as on one).
class SharedBound {
 public:
  explicit SharedBound(int partCount) : partCount_(partCount) {}
  int partCount() const { return partCount_; }
  double get() const { return bound_.load(std::memory_order_relaxed); }
  // lower - the bound is `bound` from now on if that is lower.
  void lower(double bound) {
    double now = get();
    while (bound < now && !bound_.compare_exchange_weak(now, bound, std::memory_order_relaxed)) {
    }
  }

 private:
  int partCount_;
  std::atomic<double> bound_{std::numeric_limits<double>::infinity()};
};

// The best candidates so far and what a new one must beat.
class Ranking {
 public:
  // Keeps the `top` best by `order` (all when empty) whose worst error is at most `accepted`;
  // `seeded` is a bound that the worst error of the top-th result by worst error cannot exceed
  // (infinity for none), which bounds the results of the error order only. The walk that fills it
  // stops once timeUp(), the deadline of `cutoff` passed.
  Ranking(RankOrder order, std::optional<std::size_t> top, double accepted, double seeded, Cutoff& cutoff)
      : watch_(cutoff),
        kept_(top, CandidateBefore{order}),
        order_(order),
        closed_(top && *top == 0),
        accepted_(accepted),
        seeded_(std::min(accepted, seededBound(order, seeded))),
        seedsEnter_(seeded <= accepted) {}

  // bound - the largest worst error a candidate of `partCount` parts may have and still enter this
  // list or, with a shared bound, the walk's merged list: what windows are cut to. The simple order
  // walks the part counts upwards, so every kept candidate has at most `partCount` parts; a
  // candidate with fewer distinct values than the worst kept one enters at any worst error inside
  // the accuracy, so only a worst kept one of a single distinct value bounds the error.
  double bound(int partCount) const {
    if (!shared_) return ownBound(partCount);
    assert(partCount == shared_->partCount());
    return std::min(ownBound(partCount), shared_->get());
  }

  // shareBound - takes the bound of `shared` as well, and lowers it to this list's own whenever a
  // candidate enters; all the threads of one walk share one.
  void shareBound(SharedBound& shared) { shared_ = &shared; }

  // admits - whether a candidate of this key would enter, before any limit beside the accuracy.
  bool admits(const RankKey& key) const {
    return !closed_ && key.worstError <= accepted_ &&
           (!kept_.full() || before(order_, key, kept_.worst().key));
  }

  void offer(const Candidate& candidate) {
    if (kept_.offer(candidate) && shared_) shared_->lower(ownBound(shared_->partCount()));
  }

  // willHoldAny - whether the walk is sure to end with a candidate: one has entered, or the seeds
  // that bound it are candidates inside the accuracy.
  bool willHoldAny() const { return kept_.size() > 0 || seedsEnter_; }

  // sorted - the kept candidates, best first.
  std::vector<Candidate> sorted() && { return std::move(kept_).sorted(); }

  // timeUp - whether the walk must stop for the deadline: asked in every loop of a walk, down to
  // the innermost, as the watch reads the clock only every kCallsPerLook calls.
  bool timeUp() { return watch_.passed(); }

 private:
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();

  // The bound of this list alone.
  double ownBound(int partCount) const {
    if (closed_) return -kInfinity;
    if (!kept_.full()) return seeded_;
    const RankKey& worst = kept_.worst().key;
    if (order_ == RankOrder::reachable) return std::min(seeded_, worst.worstError);
    const double stepBound = std::min(seeded_, largestErrorOfStep(worst.errorStep));
    if (order_ == RankOrder::error) return stepBound;
    if (worst.partCount < partCount) return -kInfinity;
    return worst.distinctValues <= 1 ? stepBound : seeded_;
  }

  // A bound on the top-th seed's worst error bounds the error order's results up to the end of its
  // step, the reachable order's at once, and not the simple order's.
  static double seededBound(RankOrder order, double seeded) {
    if (order == RankOrder::reachable) return seeded;
    return order == RankOrder::error && std::isfinite(seeded) ? largestErrorOfStep(errorStep(seeded))
                                                              : kInfinity;
  }

  CutoffWatch watch_;
  RankedList<Candidate, CandidateBefore> kept_;
  RankOrder order_;
  bool closed_;  // a top of 0: nothing enters, and there is no worst kept candidate to compare with
  double accepted_;
  double seeded_;
  bool seedsEnter_;  // the top-th seed's worst error is inside the accuracy
  SharedBound* shared_ = nullptr;
};

// The networks of a list that a walk takes at once, read in place: those of one part count for the
// simple order (which walks the part counts upwards), all of them for the error order. A class of
// most of the list (the three-part networks of a three-part list) is the list itself, its other
// networks skipped: an index of it would cost 4 bytes a network to save a test of a key. A smaller
// class keeps the list's indices of its networks, so that its windows are not crowded by others.
class NetworkClass {
 public:
  // NetworkClass - the networks of `list` with `partCount` parts, or every one for 0.
  NetworkClass(const NetworkList& list, int partCount) : list_(&list), partCount_(partCount) {
    if (partCount == 0) return;
    const std::size_t members = list.countWithParts(partCount);
    if (2 * members > list.size()) return;
    indexed_ = true;
    index_ = list.indicesWithParts(partCount);
    if (index_) return;
    auto index = std::make_shared<std::vector<std::uint32_t>>();
    index->reserve(members);
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      if (list.partCount(i) == partCount) index->push_back(i);
    }
    index_ = std::move(index);
  }

  // size - the end of the class's positions, ascending by value.
  std::size_t size() const { return indexed_ ? index_->size() : list_->size(); }
  // holds - whether position i is one of the class's networks.
  bool holds(std::size_t i) const { return indexed_ || partCount_ == 0 || list_->partCount(i) == partCount_; }
  // indexAt - the list's index of position i.
  std::uint32_t indexAt(std::size_t i) const {
    return indexed_ ? (*index_)[i] : static_cast<std::uint32_t>(i);
  }
  Network network(std::size_t i) const { return list_->network(indexAt(i)); }
  double value(std::size_t i) const { return list_->value(indexAt(i)); }
  double valueFloor(std::size_t i) const { return list_->valueFloor(indexAt(i)); }
  double valueCeiling(std::size_t i) const { return list_->valueCeiling(indexAt(i)); }

 private:
  const NetworkList* list_;
  int partCount_;  // 0 for all
  bool indexed_ = false;
  std::shared_ptr<const std::vector<std::uint32_t>> index_;  // the list's indices of the class, when indexed_
};

// The classes of one part count each of a network list, each built when a walk first needs it: a
// walk that stops before the three-part networks never holds their index. The threads of a walk
// share them, the first to need a class building it while the others wait.
class NetworkClasses {
 public:
  explicit NetworkClasses(const NetworkList& list) : list_(&list) {}

  // of - the class of `partCount` (1..3) parts.
  const NetworkClass& of(int partCount) {
    assert(partCount >= 1 && partCount <= 3);
    const auto at = static_cast<std::size_t>(partCount - 1);
    std::call_once(built_[at], [&] { classes_[at].emplace(*list_, partCount); });
    return *classes_[at];
  }

 private:
  const NetworkList* list_;
  std::array<std::optional<NetworkClass>, 3> classes_;
  std::array<std::once_flag, 3> built_;
};

// listThreads - the threads worth building the networks of `set` with: one per quarter million.
inline int listThreads(const PartsSet& set) {
  return threadsFor(static_cast<std::size_t>(networkCount(set.values.size(), set.maxParts)),
                    std::size_t{1} << 18);
}

// outersPerThread - the outer networks a thread of a walk should have at least: `least`, and many
// per result kept. Each thread keeps `top` results of its own, and a list that its share cannot
// fill bounds nothing, so a thread with few outer networks per result would walk nearly every
// pair of them (seeding takes kSeedsPerResult per result for the same reason).
inline std::size_t outersPerThread(std::size_t least, std::optional<std::size_t> top) {
  return std::max(least, kSeedsPerResult * top.value_or(0));
}

// One thread's share of a walk: the chunks t, t + threads, ... of the outer networks.
struct WalkShare {
  int threads = 1;
  int thread = 0;

  // forEachChunk - visit(begin, end) for the thread's chunks [begin, end) of [0, size), in turn.
  template <class Visit>
  void forEachChunk(std::size_t size, Visit visit) const {
    const Slices slices{size, threads};
    for (std::size_t c = static_cast<std::size_t>(thread); c < slices.chunks();
         c += static_cast<std::size_t>(threads)) {
      visit(slices.begin(c), slices.end(c));
    }
  }

  // forEachOuter - visit(i) for the thread's outer positions of [0, size), ascending in each chunk.
  template <class Visit>
  void forEachOuter(std::size_t size, Visit visit) const {
    forEachChunk(size, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) visit(i);
    });
  }
};

// rankInThreads - the `top` best by `order`, a worst error up to `accepted`, of what walk(ranking,
// share) offers in `threads` threads, each into a Ranking of its own (the simple order's walk is
// rankFewestPartsFirst). A thread's list holds the best of its share that can enter the merged
// list, so the best of all the lists are the best of the whole walk, and the merge takes them in
// the order the ranking documents: the same list for any count of threads.
template <class Walk>
std::vector<Candidate> rankInThreads(int threads, RankOrder order, std::optional<std::size_t> top,
                                     double accepted, double seeded, Cutoff& cutoff, Walk walk) {
  assert(order != RankOrder::simple);
  std::vector<std::optional<Ranking>> rankings(static_cast<std::size_t>(threads));
  SharedBound shared(0);
  inThreads(threads, [&](int t) {
    std::optional<Ranking>& ranking = rankings[static_cast<std::size_t>(t)];
    ranking.emplace(order, top, accepted, seeded, cutoff);
    ranking->shareBound(shared);
    walk(*ranking, WalkShare{threads, t});
  });
  if (threads == 1) return std::move(*rankings.front()).sorted();
  RankedList<Candidate, CandidateBefore> merged(top, CandidateBefore{order});
  for (std::optional<Ranking>& ranking : rankings) {
    for (const Candidate& candidate : std::move(*ranking).sorted()) merged.offer(candidate);
  }
  return std::move(merged).sorted();
}

// rankFewestPartsFirst - rankInThreads for the simple order, which ranks fewer parts first: the
// candidates of each total part count from `fewest` to `most` in turn, walked by walk(ranking, share,
// total), until the list is full of candidates with fewer parts than the next count. The threads
// walk one count together and each starts it with the list of the counts before, so that its
// bounds are those of a single thread and no thread walks a count that the list has finished. A
// count the deadline cut gives what it had found.
template <class Walk>
std::vector<Candidate> rankFewestPartsFirst(int threads, std::optional<std::size_t> top, double accepted,
                                            int fewest, int most, Cutoff& cutoff, Walk walk) {
  const CandidateBefore before{RankOrder::simple};
  RankedList<Candidate, CandidateBefore> kept(top, before);
  for (int total = fewest; total <= most && !cutoff.passedNow(); ++total) {
    if (top && (*top == 0 || (kept.full() && kept.worst().key.partCount < total))) break;
    std::vector<std::vector<Candidate>> found(static_cast<std::size_t>(threads));
    SharedBound shared(total);
    inThreads(threads, [&](int t) {
      Ranking ranking(RankOrder::simple, top, accepted, std::numeric_limits<double>::infinity(), cutoff);
      ranking.shareBound(shared);
      // Without a top every candidate enters, and the earlier ones bound nothing.
      if (top) {
        for (const Candidate& candidate : kept.kept()) ranking.offer(candidate);
      }
      walk(ranking, WalkShare{threads, t}, total);
      found[static_cast<std::size_t>(t)] = std::move(ranking).sorted();
    });
    for (const std::vector<Candidate>& some : found) {
      for (const Candidate& candidate : some) {
        if (candidate.key.partCount == total) kept.offer(candidate);
      }
    }
  }
  return std::move(kept).sorted();
}

// partCountsSplitting - every way (a, b) of `total` parts into two networks of 1..maxFirst and
// 1..maxSecond parts.
inline std::vector<std::array<int, 2>> partCountsSplitting(int total, int maxFirst, int maxSecond) {
  std::vector<std::array<int, 2>> splits;
  for (int a = 1; a <= maxFirst; ++a) {
    if (total - a >= 1 && total - a <= maxSecond) splits.push_back({a, total - a});
  }
  return splits;
}

// The indices of a class of networks inside successive windows. The windows of consecutive outer
// networks lie close together, so each search gallops from where the last one ended.
class WindowCursor {
 public:
  explicit WindowCursor(const NetworkClass& networks) : networks_(&networks) {}

  // indicesIn - [first, last) of the values inside `window` less `offset`. The window is widened by
  // kWindowSlack of itself before the offset comes off and before the emptiness check: at the best
  // reachable bound an analytic window is one point, whose rounded ends may cross.
  std::pair<std::size_t, std::size_t> indicesIn(const ValueRange& window, double offset = 0) {
    const ValueRange wide = widened(window);
    const double min = wide.min - offset;
    const double max = wide.max - offset;
    if (!(min <= max)) return {0, 0};
    first_ = boundOf(*networks_, first_, min, false);
    last_ = boundOf(*networks_, std::max(first_, last_), max, true);
    return {first_, last_};
  }

 private:
  const NetworkClass* networks_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

// holdsAny - whether a position of `networks` lies inside `window`, widened as WindowCursor widens
// it, less some offset from `offsets`: a test that saves a walk through windows that are all empty
// (a class that is its list less a few may be told yes for a window of those few).
inline bool holdsAny(const NetworkClass& networks, const ValueRange& window, const ValueRange& offsets) {
  const ValueRange wide = widened(window);
  const double min = wide.min - offsets.max;
  const double max = wide.max - offsets.min;
  return min <= max && boundOf(networks, 0, min, false) != boundOf(networks, 0, max, true);
}

// The candidates of a walk inside an acceptance window, and that window when the request set none.
struct WindowedRanking {
  std::vector<Candidate> ranked;
  std::optional<AcceptanceWindow> window;
};

// rankInsideWindowOf - `walk(order, top, accepted)`, the walk of the candidates meeting the request
// with a worst error up to `accepted`, run inside `accuracy` or else inside `windowOf(best)`, the
// window of the best candidate (found by a first walk), or nothing when that window is not near the
// target. When the deadline of `cutoff` cuts the walk inside the window before it finds anything,
// the best candidate of the first walk, inside its own window, is the best found.
template <class WindowOf, class Walk>
WindowedRanking rankInsideWindowOf(std::optional<double> accuracy, WindowOf windowOf, RankOrder order,
                                   std::optional<std::size_t> top, Cutoff& cutoff, Walk walk) {
  if (accuracy) return {walk(order, top, acceptedWorstError(*accuracy)), std::nullopt};
  std::vector<Candidate> best = walk(RankOrder::reachable, 1, std::numeric_limits<double>::infinity());
  if (best.empty()) return {};
  const AcceptanceWindow window = windowOf(best.front());
  if (!window.nearTarget()) return {};
  std::vector<Candidate> ranked = walk(order, top, acceptedWorstError(window.accuracy()));
  if (ranked.empty() && cutoff.reached() && (!top || *top > 0)) ranked = std::move(best);
  return {std::move(ranked), window};
}

// rankInsideWindow - rankInsideWindowOf with the window of the best candidate plus `tolerance`.
template <class Walk>
WindowedRanking rankInsideWindow(std::optional<double> accuracy, double tolerance, RankOrder order,
                                 std::optional<std::size_t> top, Cutoff& cutoff, Walk walk) {
  const auto windowOf = [tolerance](const Candidate& best) {
    return AcceptanceWindow{best.key.worstError, tolerance};
  };
  return rankInsideWindowOf(accuracy, windowOf, order, top, cutoff, walk);
}

}  // namespace compcalc
