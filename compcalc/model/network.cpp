#include "compcalc/model/network.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "compcalc/model/deadline_watch.hpp"
#include "compcalc/model/network_threads.hpp"
#include "compcalc/model/same_value.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {

namespace {

double inSeries(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a + b : a * b / (a + b);
}

double inParallel(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a * b / (a + b) : a + b;
}

// The largest part dissipation per V² across a resistor network: a series string shares the current,
// parallel branches share the voltage.
double powerPerVoltSquared(NetworkShape shape, double a, double b, double c) {
  switch (shape) {
    case NetworkShape::single:
      return 1 / a;
    case NetworkShape::series:
      return std::max(a, b) / ((a + b) * (a + b));
    case NetworkShape::parallel:
      return 1 / std::min(a, b);
    case NetworkShape::seriesOfThree:
      return std::max({a, b, c}) / ((a + b + c) * (a + b + c));
    case NetworkShape::parallelOfThree:
      return 1 / std::min({a, b, c});
    case NetworkShape::parallelThenSeries: {
      // The pair takes the share p/(p+c) of the voltage, c takes the rest.
      const double pair = a * b / (a + b);
      return std::max(pair * pair / std::min(a, b), c) / ((pair + c) * (pair + c));
    }
    case NetworkShape::seriesThenParallel:
      return std::max(1 / c, std::max(a, b) / ((a + b) * (a + b)));
  }
  return 0;
}

}  // namespace

double networkValue(ComponentKind kind, NetworkShape shape, double a, double b, double c) {
  switch (shape) {
    case NetworkShape::single:
      return a;
    case NetworkShape::series:
      return inSeries(kind, a, b);
    case NetworkShape::parallel:
      return inParallel(kind, a, b);
    case NetworkShape::seriesOfThree:
      return inSeries(kind, inSeries(kind, a, b), c);
    case NetworkShape::parallelOfThree:
      return inParallel(kind, inParallel(kind, a, b), c);
    case NetworkShape::parallelThenSeries:
      return inSeries(kind, inParallel(kind, a, b), c);
    case NetworkShape::seriesThenParallel:
      return inParallel(kind, inSeries(kind, a, b), c);
  }
  return 0;
}

bool sameNetworkValue(double a, double b) {
  return sameValue(a, b);
}

NetworkList::NetworkList(ComponentKind kind, std::vector<double> partValues, int maxParts)
    : kind_(kind), partValues_(std::move(partValues)), slots_(maxParts) {
  assert(maxParts >= 1 && maxParts <= 3 && !partValues_.empty());
  indexBits_ = std::max(1, static_cast<int>(std::bit_width(partValues_.size() - 1)));
  // Resistors add in series, capacitors in parallel: the sum is the one step, the product over the
  // sum the other.
  const std::uint8_t series = kind == ComponentKind::resistor ? 1 : 2;
  const std::uint8_t parallel = 3 - series;
  const auto steps = [&](NetworkShape shape, std::uint8_t first, std::uint8_t second) {
    steps_[static_cast<std::size_t>(shape)] = {first, second};
  };
  steps(NetworkShape::single, 0, 0);
  steps(NetworkShape::series, series, 0);
  steps(NetworkShape::parallel, parallel, 0);
  steps(NetworkShape::seriesOfThree, series, series);
  steps(NetworkShape::parallelOfThree, parallel, parallel);
  steps(NetworkShape::parallelThenSeries, parallel, series);
  steps(NetworkShape::seriesThenParallel, series, parallel);
  // The budget keeps every list within 30 code bits: three parts of at most 369 values (9 bits
  // each), two of at most 8,191 (13 bits), one of at most the 10,000 values a list may hold (14
  // bits). So at least 22 of the 52 bits of a value's mantissa stay in its key.
  assert(codeBits() <= 30);
}

NetworkList NetworkList::ofParts(ComponentKind kind, std::vector<double> parts) {
  return NetworkList(kind, std::move(parts), 1);
}

NetworkList NetworkList::ofNetwork(ComponentKind kind, std::vector<double> parts, NetworkShape shape) {
  assert(static_cast<int>(parts.size()) == compcalc::partCount(shape));
  NetworkList list(kind, std::move(parts), 3);
  const std::vector<double>& v = list.partValues_;
  const std::size_t j = std::min<std::size_t>(1, v.size() - 1);
  const std::size_t k = std::min<std::size_t>(2, v.size() - 1);
  const double value = networkValue(kind, shape, v[0], v[j], v[k]);
  list.keys_ = KeyBuffer(1);
  list.keys_[0] = (std::bit_cast<std::uint64_t>(value) & ~list.codeMask()) |
                  list.code(shape, 0, v.size() > 1 ? 1 : 0, v.size() > 2 ? 2 : 0);
  list.size_ = 1;
  for (int fewer = 1; fewer < list.slots_; ++fewer) {
    std::vector<std::uint32_t> indices;
    if (compcalc::partCount(shape) == fewer) indices.push_back(0);
    list.fewerParts_[static_cast<std::size_t>(fewer - 1)] =
        std::make_shared<const std::vector<std::uint32_t>>(std::move(indices));
  }
  return list;
}

std::uint64_t NetworkList::code(NetworkShape shape, std::size_t i, std::size_t j, std::size_t k) const {
  const std::array<std::size_t, 3> part{i, j, k};
  auto packed = static_cast<std::uint64_t>(shape);
  for (int s = 0; s < slots_; ++s) packed = (packed << indexBits_) | part[static_cast<std::size_t>(s)];
  return packed;
}

Network NetworkList::decode(std::uint64_t key) const {
  const std::uint64_t packed = key & codeMask();
  const std::uint64_t indexMask = (std::uint64_t{1} << indexBits_) - 1;
  Network network;
  network.shape = static_cast<NetworkShape>(packed >> (slots_ * indexBits_));
  for (int s = 0; s < slots_; ++s) {
    network.part[static_cast<std::size_t>(s)] =
        static_cast<std::uint16_t>((packed >> ((slots_ - 1 - s) * indexBits_)) & indexMask);
  }
  network.value = valueOf(key);
  return network;
}

std::size_t NetworkList::countWithParts(int parts) const {
  assert(parts >= 1 && parts <= 3);
  if (parts < slots_) return fewerParts_[static_cast<std::size_t>(parts - 1)]->size();
  if (parts > slots_) return 0;
  std::size_t most = size_;
  for (int fewer = 1; fewer < slots_; ++fewer)
    most -= fewerParts_[static_cast<std::size_t>(fewer - 1)]->size();
  return most;
}

Network NetworkList::network(std::size_t i) const {
  assert(i < size_);
  return decode(keys_[i]);
}

namespace {

// A value handed to EqualValueMerge::add that it works out itself when needed.
constexpr double kValueUnknown = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Merges each run of values equal to rounding into its best construction, the lowest code, from
// keys handed over in list order, writing the kept ones from where it starts; a run starts at the
// first key not yet merged and takes the keys after it of the same value.
class EqualValueMerge {
 public:
  explicit EqualValueMerge(const NetworkList& list) : list_(&list) {}

  void startAt(std::uint64_t* out) { out_ = out; }

  // runsApart - whether no run holding `earlier` can take `later`, the next key, from their keys
  // alone: a key whose cell starts this far above a value cannot hold the same value (1e-9 is a
  // thousand times the tolerance of sameValue). Most networks stand that far from the next one,
  // and their value need not be worked out.
  static bool runsApart(std::uint64_t earlier, std::uint64_t later, std::uint64_t codeMask) {
    return std::bit_cast<double>(later & ~codeMask) > std::bit_cast<double>(earlier | codeMask) * (1 + 1e-9);
  }

  // add - the next key in list order, with its exact value or kValueUnknown.
  void add(std::uint64_t key, double value) {
    const std::uint64_t codeMask = list_->codeMask();
    if (open_) {
      if (std::isnan(firstValue_)) {
        if (runsApart(first_, key, codeMask)) return startRun(key, value);
        firstValue_ = list_->valueOf(first_);
      }
      if (std::bit_cast<double>(key & ~codeMask) > firstValue_ * (1 + 1e-9)) return startRun(key, value);
      if (std::isnan(value)) value = list_->valueOf(key);
      if (!sameNetworkValue(firstValue_, value)) return startRun(key, value);
      if ((key & codeMask) < (best_ & codeMask)) best_ = key;
      return;
    }
    startRun(key, value);
  }

  // finish - keeps the best of the open run.
  void finish() {
    if (open_) keep();
    open_ = false;
  }

  // end - past the last key kept.
  std::uint64_t* end() const { return out_; }
  // fewerParts - where the kept networks of 1 and 2 parts, fewer than the list's most, were written.
  std::array<std::vector<std::uint32_t>, 2>& fewerParts() { return fewerParts_; }

 private:
  void startRun(std::uint64_t key, double value) {
    if (open_) keep();
    open_ = true;
    first_ = key;
    best_ = key;
    firstValue_ = value;
  }
  void keep() {
    const int parts = list_->partCountOfKey(best_);
    if (parts < list_->slots_) [[unlikely]]
      keepFewer(parts);
    *out_++ = best_;
  }
  void keepFewer(int parts) {
    fewerParts_[static_cast<std::size_t>(parts - 1)].push_back(
        static_cast<std::uint32_t>(out_ - list_->keys_.data()));
  }

  const NetworkList* list_;
  std::uint64_t* out_ = nullptr;
  bool open_ = false;
  std::uint64_t first_ = 0;  // the open run's first key, its value and its best key so far
  double firstValue_ = kValueUnknown;
  std::uint64_t best_ = 0;
  std::array<std::vector<std::uint32_t>, 2> fewerParts_;
};

// Builds a list in three steps: every network's key counted into about two thousand coarse buckets
// by the leading bits of its value, then placed straight into its bucket; each bucket sorted, and
// its equal values merged, while it sits in the cache, the kept keys moved down in place. On the
// 2.4 million networks of E24 with three parts one counting sort into as many buckets as networks
// spent most of its time in cache misses of the scattered writes; two stages keep both the placing
// and the sorts within the cache. Merging each bucket as it is sorted took the E24 build from about
// 110 to 85 ms on one thread, and its serial merge of 26 ms is gone with more threads.
class NetworkListBuilder {
 public:
  NetworkListBuilder(const PartsSet& set, int threads, Cutoff* cutoff)
      : set_(set),
        list_(set.kind, set.values, set.maxParts),
        threads_(threads),
        cutoff_(cutoff),
        pieces_(threads == 1 ? 1 : kPiecesPerThread * static_cast<std::size_t>(threads)) {
    rangeOfValues();
  }

  NetworkList build() && {
    const std::vector<std::size_t> outer =
        splitByWeight(set_.values.size(), pieces_, [&](std::size_t i) { return networksFrom(i); });
    std::vector<std::vector<std::uint32_t>> counts(pieces_);
    forEachClaimed(threads_, pieces_, [&](std::size_t p) { countRange(outer, p, counts[p]); });
    // Each piece's networks of a bucket go after those of the pieces before it.
    std::size_t total = 0;
    starts_.assign(buckets_ + 1, 0);
    for (std::size_t b = 0; b < buckets_; ++b) {
      starts_[b] = total;
      for (std::vector<std::uint32_t>& count : counts) {
        const std::uint32_t n = count[b];
        count[b] = static_cast<std::uint32_t>(total);  // now where the piece's next one goes
        total += n;
      }
    }
    starts_[buckets_] = total;
    assert(total == static_cast<std::size_t>(networkCount(set_.values.size(), set_.maxParts)));
    list_.keys_ = KeyBuffer(total);
    forEachClaimed(threads_, pieces_, [&](std::size_t p) { placeRange(outer, p, counts[p]); });
    counts.clear();
    const std::vector<std::size_t> sortRanges =
        splitByWeight(buckets_, pieces_, [&](std::size_t b) { return double(starts_[b + 1] - starts_[b]); });
    // Each piece's buckets are sorted and merged as they leave the cache. A piece after the first
    // leaves its keys up to the first place no run of equal values can cross in place, sorted,
    // for the merge of the pieces before it to take in order once all have ended.
    std::vector<EqualValueMerge> merges(pieces_, EqualValueMerge(list_));
    std::vector<std::size_t> mergedFrom(pieces_);
    forEachClaimed(threads_, pieces_, [&](std::size_t p) {
      std::vector<std::uint64_t> scratch;
      std::vector<std::uint32_t> ends;
      std::vector<std::pair<double, std::uint64_t>> cell;
      std::uint64_t* const keys = list_.keys_.data();
      const std::size_t begin = starts_[sortRanges[p]];
      const std::size_t end = starts_[sortRanges[p + 1]];
      // Merged on the running thread's stack: merges side by side in one vector would share cache
      // lines, written with every key (that cost threads four fifths of their speed).
      EqualValueMerge merge(list_);
      std::size_t at = begin;
      bool merging = p == 0;
      if (merging) merge.startAt(keys + begin);
      const auto take = [&](std::uint64_t key, double value) {
        if (!merging) {
          if (at == begin || !EqualValueMerge::runsApart(keys[at - 1], key, list_.codeMask())) {
            keys[at++] = key;
            return;
          }
          merging = true;
          merge.startAt(keys + at);
        }
        merge.add(key, value);
      };
      // A bucket takes about a tenth of a millisecond: the clock is read before each.
      std::optional<CutoffWatch> watch = watchOfCutoff();
      for (std::size_t b = sortRanges[p]; b < sortRanges[p + 1]; ++b) {
        if (watch && watch->passedNow()) throw DeadlinePassed{};
        sortBucket(b, scratch, ends, cell, take);
      }
      mergedFrom[p] = merging ? at : end;
      merges[p] = std::move(merge);
    });
    // The keys each piece left go to the merge of the last piece before it that merged.
    EqualValueMerge* current = &merges.front();
    for (std::size_t p = 1; p < merges.size(); ++p) {
      const std::size_t begin = starts_[sortRanges[p]];
      const std::size_t end = starts_[sortRanges[p + 1]];
      for (std::size_t i = begin; i < mergedFrom[p]; ++i) current->add(list_.keys_[i], kValueUnknown);
      if (mergedFrom[p] < end) {
        current->finish();
        current = &merges[p];
      }
    }
    current->finish();
    // Close the gaps between the pieces' kept keys.
    std::uint64_t* kept = merges.front().end();
    std::array<std::vector<std::uint32_t>, 2> fewerParts = std::move(merges.front().fewerParts());
    for (std::size_t p = 1; p < merges.size(); ++p) {
      if (mergedFrom[p] == starts_[sortRanges[p + 1]]) continue;
      const std::uint64_t* from = list_.keys_.data() + mergedFrom[p];
      const auto moved = static_cast<std::uint32_t>(from - kept);
      kept = std::copy(from, static_cast<const std::uint64_t*>(merges[p].end()), kept);
      for (std::size_t parts = 0; parts < 2; ++parts) {
        for (const std::uint32_t at : merges[p].fewerParts()[parts]) fewerParts[parts].push_back(at - moved);
      }
    }
    list_.size_ = static_cast<std::size_t>(kept - list_.keys_.data());
    for (std::size_t parts = 0; parts + 1 < static_cast<std::size_t>(set_.maxParts); ++parts) {
      list_.fewerParts_[parts] =
          std::make_shared<const std::vector<std::uint32_t>>(std::move(fewerParts[parts]));
    }
    return std::move(list_);
  }

 private:
  std::uint64_t clampedBits(double value) const {
    return std::clamp(std::bit_cast<std::uint64_t>(value), low_, high_);
  }
  std::size_t bucketOf(double value) const { return (clampedBits(value) - low_) >> shift_; }

  // The range of the values' bits (positive doubles order as their bits); a network that rounding
  // takes an ulp past its ends is clamped into the end bucket, which keeps the buckets in the
  // order of the values.
  void rangeOfValues() {
    const ValueRange range = networkValueRange(set_);
    low_ = std::bit_cast<std::uint64_t>(range.min);
    high_ = std::bit_cast<std::uint64_t>(range.max);
    shift_ = shiftFor(high_ - low_, kCoarseBuckets);
    buckets_ = static_cast<std::size_t>((high_ - low_) >> shift_) + 1;
  }

  // How many networks have `i` for their first part index.
  double networksFrom(std::size_t i) const {
    const auto n = static_cast<double>(set_.values.size());
    const double rest = n - static_cast<double>(i);  // second indices j >= i
    double count = 1;
    if (set_.maxParts >= 2) count += 2 * rest;
    if (set_.maxParts >= 3) count += rest * (rest + 1) + 2 * rest * n;
    return count;
  }

  // A watch of the cutoff for one thread, none without a cutoff.
  std::optional<CutoffWatch> watchOfCutoff() const {
    return cutoff_ ? std::optional<CutoffWatch>(std::in_place, *cutoff_) : std::nullopt;
  }

  // Calls visit(shape, i, j, k, value) for every network whose first index lies in [first, last).
  // Symmetric parts are taken once each (i <= j <= k); the lone part of a mixed shape takes every
  // index. Throws DeadlinePassed once the cutoff's deadline has passed, looking at it for each
  // first and second index: at most 4·n networks (a few µs) between two calls of the watch.
  template <class Visit>
  void forEachNetwork(std::size_t first, std::size_t last, Visit visit) const {
    const std::vector<double>& v = set_.values;
    const std::size_t n = v.size();
    const ComponentKind kind = set_.kind;
    const auto make = [&](NetworkShape shape, std::size_t i, std::size_t j, std::size_t k) {
      visit(shape, i, j, k, networkValue(kind, shape, v[i], v[j], v[k]));
    };
    std::optional<CutoffWatch> watch = watchOfCutoff();
    const auto stopIfPassed = [&] {
      if (watch && watch->passed()) throw DeadlinePassed{};
    };
    for (std::size_t i = first; i < last; ++i) {
      stopIfPassed();
      make(NetworkShape::single, i, 0, 0);
      if (set_.maxParts < 2) continue;
      for (std::size_t j = i; j < n; ++j) {
        stopIfPassed();
        make(NetworkShape::series, i, j, 0);
        make(NetworkShape::parallel, i, j, 0);
        if (set_.maxParts < 3) continue;
        for (std::size_t k = 0; k < n; ++k) {
          if (k >= j) {
            make(NetworkShape::seriesOfThree, i, j, k);
            make(NetworkShape::parallelOfThree, i, j, k);
          }
          make(NetworkShape::parallelThenSeries, i, j, k);
          make(NetworkShape::seriesThenParallel, i, j, k);
        }
      }
    }
  }

  void countRange(const std::vector<std::size_t>& outer, std::size_t piece,
                  std::vector<std::uint32_t>& count) const {
    count.assign(buckets_, 0);
    forEachNetwork(outer[piece], outer[piece + 1],
                   [&](NetworkShape, std::size_t, std::size_t, std::size_t, double value) {
                     assert(value > 0 && std::isfinite(value));
                     ++count[bucketOf(value)];
                   });
  }

  void placeRange(const std::vector<std::size_t>& outer, std::size_t piece,
                  std::vector<std::uint32_t>& next) {
    std::uint64_t* keys = list_.keys_.data();
    const std::uint64_t valueMask = ~list_.codeMask();
    forEachNetwork(outer[piece], outer[piece + 1],
                   [&](NetworkShape shape, std::size_t i, std::size_t j, std::size_t k, double value) {
                     keys[next[bucketOf(value)]++] =
                         (std::bit_cast<std::uint64_t>(value) & valueMask) | list_.code(shape, i, j, k);
                   });
  }

  // Sorts bucket `b` by value cell, then each cell by exact value, and hands the keys in that order
  // (of a cell of values alike to the bit its lowest code alone, as takeCell tells) to take(key,
  // value), the value kValueUnknown where it was not needed: the keys order the cells
  // as the values do, and inside a cell the exact values decide. A bucket that fits the cache takes
  // a counting sort on its next bits through `scratch`, then a sort of each fine bucket by cell; a
  // larger one (values crowded into one coarse range) is sorted in place, so that no scratch grows
  // with the list. Either way take() may overwrite the bucket from its start, no faster than it is
  // handed keys.
  template <class Take>
  void sortBucket(std::size_t b, std::vector<std::uint64_t>& scratch, std::vector<std::uint32_t>& ends,
                  std::vector<std::pair<double, std::uint64_t>>& cell, const Take& take) {
    std::uint64_t* const first = list_.keys_.data() + starts_[b];
    const std::size_t size = starts_[b + 1] - starts_[b];
    if (size == 0) return;
    const std::uint64_t valueMask = ~list_.codeMask();
    const auto byCell = [valueMask](std::uint64_t x, std::uint64_t y) {
      return (x & valueMask) < (y & valueMask);
    };
    const std::uint64_t* sorted = first;
    if (size > kLargestFineSort) {
      std::sort(first, first + size, byCell);
    } else if (size > 1) {
      const std::uint64_t bucketLow = low_ + (static_cast<std::uint64_t>(b) << shift_);
      const std::uint64_t bucketHigh = std::min(high_, bucketLow + ((std::uint64_t{1} << shift_) - 1));
      const int fineShift = shiftFor(bucketHigh - bucketLow, size);
      const auto fine = [&](std::uint64_t key) {
        return (std::clamp(key, bucketLow, bucketHigh) - bucketLow) >> fineShift;
      };
      // ends[k + 1] counts, then after the prefix sum starts, fine bucket k; placing moves ends[k]
      // to the end of bucket k.
      ends.assign(((bucketHigh - bucketLow) >> fineShift) + 2, 0);
      for (std::size_t i = 0; i < size; ++i) ++ends[fine(first[i]) + 1];
      for (std::size_t k = 1; k < ends.size(); ++k) ends[k] += ends[k - 1];
      scratch.resize(size);
      for (std::size_t i = 0; i < size; ++i) scratch[ends[fine(first[i])]++] = first[i];
      // Each key now lies in its fine bucket, about one a bucket, so one insertion sort of the whole
      // bucket moves keys only within their fine buckets: cheaper than a sort call for each. A
      // crowded fine bucket is sorted first, which keeps the insertion sort linear in it; most of
      // those hold one cell, the many builds of one value, and need no sort.
      std::size_t begin = 0;
      for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const auto from = scratch.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto to = scratch.begin() + ends[k];
        if (ends[k] - begin > kLargestInsertionSort && std::any_of(from + 1, to, [&](std::uint64_t key) {
              return byCell(key, *from) || byCell(*from, key);
            }))
          std::sort(from, to, byCell);
        begin = ends[k];
      }
      for (std::size_t i = 1; i < size; ++i) {
        const std::uint64_t key = scratch[i];
        std::size_t at = i;
        for (; at > 0 && byCell(key, scratch[at - 1]); --at) scratch[at] = scratch[at - 1];
        scratch[at] = key;
      }
      sorted = scratch.data();
    }
    for (std::size_t i = 0; i < size;) {
      std::size_t end = i + 1;
      while (end < size && (sorted[end] & valueMask) == (sorted[i] & valueMask)) ++end;
      if (end - i == 1) {
        take(sorted[i], kValueUnknown);
      } else {
        takeCell(sorted + i, end - i, cell, take);
      }
      i = end;
    }
  }

  // Hands the keys of one value cell to take() by exact value, each worked out once. Most cells
  // hold builds of one value alike to the bit, of which the merge keeps the lowest code whatever
  // the order: that one alone is handed over.
  template <class Take>
  void takeCell(const std::uint64_t* first, std::size_t size,
                std::vector<std::pair<double, std::uint64_t>>& cell, const Take& take) const {
    cell.resize(size);
    bool alike = true;
    for (std::size_t i = 0; i < size; ++i) {
      cell[i] = {list_.valueOf(first[i]), first[i]};
      alike = alike && cell[i].first == cell[0].first;
    }
    if (alike) {
      const std::uint64_t codeMask = list_.codeMask();
      const auto lowestCode = std::min_element(cell.begin(), cell.end(), [&](const auto& x, const auto& y) {
        return (x.second & codeMask) < (y.second & codeMask);
      });
      take(lowestCode->second, lowestCode->first);
      return;
    }
    std::sort(cell.begin(), cell.end());
    for (const auto& [value, key] : cell) take(key, value);
  }

  // The smallest shift that maps the key range [0, range] onto fewer than `buckets` buckets.
  static int shiftFor(std::uint64_t range, std::size_t buckets) {
    int shift = 0;
    while ((range >> shift) >= buckets) ++shift;
    return shift;
  }

  static constexpr std::size_t kCoarseBuckets = 2048;
  // Pieces of work per thread: a thread that starts late or runs slowly (threads wake a
  // millisecond apart here, and share the cores with other work) leaves its later pieces to the
  // others. E48 with three parts took 0.91 of the time of one piece a thread on 15 threads.
  static constexpr std::size_t kPiecesPerThread = 4;
  // The most keys a bucket sorts through its scratch: 512 KiB, about a core's share of the cache.
  static constexpr std::size_t kLargestFineSort = std::size_t{1} << 16;
  // The most keys of one fine bucket left to the insertion sort.
  static constexpr std::size_t kLargestInsertionSort = 16;

  const PartsSet& set_;
  NetworkList list_;
  int threads_;
  Cutoff* cutoff_;         // none: no deadline
  std::size_t pieces_;     // of the networks' first parts and of the buckets, taken by free threads
  std::uint64_t low_ = 0;  // the range of the values' bits
  std::uint64_t high_ = 0;
  int shift_ = 0;  // a value's coarse bucket: (bits - low_) >> shift_
  std::size_t buckets_ = 0;
  std::vector<std::size_t> starts_;  // where each bucket starts; one more for the end
};

ValueRange networkValueRange(const PartsSet& set) {
  // Series and parallel both grow with every part, so the smallest network is one of every shape
  // of the smallest part, the largest likewise.
  const double first = set.values.front();
  const double last = set.values.back();
  ValueRange range{std::numeric_limits<double>::infinity(), 0};
  for (int s = 0; s <= static_cast<int>(NetworkShape::seriesThenParallel); ++s) {
    const auto shape = static_cast<NetworkShape>(s);
    if (compcalc::partCount(shape) > set.maxParts) continue;
    range.min = std::min(range.min, networkValue(set.kind, shape, first, first, first));
    range.max = std::max(range.max, networkValue(set.kind, shape, last, last, last));
  }
  return range;
}

double networkCount(std::size_t valueCount, int maxParts) {
  const auto n = static_cast<double>(valueCount);
  const double pairs = n * (n + 1) / 2;
  double count = n;
  if (maxParts >= 2) count += 2 * pairs;
  if (maxParts >= 3) count += 2 * (n * (n + 1) * (n + 2) / 6) + 2 * pairs * n;
  return count;
}

std::optional<NetworkBudgetExcess> networkBudgetExcess(const std::vector<const PartsSet*>& sets) {
  NetworkBudgetExcess excess;
  std::size_t index = 0;
  for (const PartsSet* set : sets) {
    const double count = networkCount(set->values.size(), set->maxParts);
    excess.bytes += count * static_cast<double>(kPeakBytesPerNetwork);
    if (count > excess.networks) {
      excess.networks = count;
      excess.largest = index;
    }
    ++index;
  }
  if (excess.bytes <= static_cast<double>(kNetworkMemoryBudget)) return std::nullopt;
  return excess;
}

void requireNetworkBudget(const std::vector<const PartsSet*>& sets) {
  if (networkBudgetExcess(sets)) throw std::length_error("the networks of a search exceed its memory budget");
}

namespace {

// The lists of the living SharedNetworkLists, by parts set; none kept without one.
struct ListsOfScope {
  std::mutex guard;
  bool open = false;
  std::vector<std::pair<PartsSet, NetworkList>> lists;
  struct Derived {
    PartsSet set;
    const std::type_info* type;
    std::shared_ptr<const void> made;
  };
  std::vector<Derived> derived;
};

ListsOfScope& listsOfScope() {
  static ListsOfScope lists;
  return lists;
}

bool sameSet(const PartsSet& a, const PartsSet& b) {
  return a.kind == b.kind && a.maxParts == b.maxParts && a.values == b.values;
}

}  // namespace

SharedNetworkLists::SharedNetworkLists() {
  ListsOfScope& scope = listsOfScope();
  const std::lock_guard lock(scope.guard);
  assert(!scope.open);
  scope.open = true;
}

SharedNetworkLists::~SharedNetworkLists() {
  ListsOfScope& scope = listsOfScope();
  const std::lock_guard lock(scope.guard);
  scope.open = false;
  scope.lists.clear();
  scope.derived.clear();
}

std::shared_ptr<const void> sharedOfSet(const PartsSet& set, const std::type_info& type,
                                        const std::function<std::shared_ptr<const void>()>& make) {
  ListsOfScope& scope = listsOfScope();
  std::unique_lock lock(scope.guard);
  if (!scope.open) {
    lock.unlock();
    return make();
  }
  for (const ListsOfScope::Derived& derived : scope.derived) {
    if (*derived.type == type && sameSet(derived.set, set)) return derived.made;
  }
  return scope.derived.emplace_back(ListsOfScope::Derived{set, &type, make()}).made;
}

NetworkList buildNetworks(const PartsSet& set, int threads, Cutoff* cutoff) {
  requireNetworkBudget({&set});
  ListsOfScope& scope = listsOfScope();
  // The lock is held while a list is built: two searches of one set then build it once.
  std::unique_lock lock(scope.guard);
  if (!scope.open) {
    lock.unlock();
    return NetworkListBuilder(set, std::max(1, threads), cutoff).build();
  }
  for (const auto& [built, list] : scope.lists) {
    if (sameSet(built, set)) return list;
  }
  // A build the deadline cut throws, so no half-built list is kept.
  NetworkList list = NetworkListBuilder(set, std::max(1, threads), cutoff).build();
  scope.lists.emplace_back(set, list);
  return list;
}

double largestPartPowerPerVoltSquared(const NetworkList& list, const Network& network) {
  const std::vector<double>& v = list.partValues();
  return powerPerVoltSquared(network.shape, v[network.part[0]], v[network.part[1]], v[network.part[2]]);
}

std::vector<double> networkParts(const NetworkList& list, const Network& network) {
  std::vector<double> parts;
  for (int i = 0; i < partCount(network.shape); ++i) parts.push_back(list.partValues()[network.part[i]]);
  return parts;
}

std::string networkText(const NetworkList& list, const Network& network) {
  const Unit unit = unitOf(list.kind());
  const auto code = [&](int i) { return rkmCode(list.partValues()[network.part[i]], unit); };
  switch (network.shape) {
    case NetworkShape::single:
      return code(0);
    case NetworkShape::series:
      return fmt::format("{}+{}", code(0), code(1));
    case NetworkShape::parallel:
      return fmt::format("{}||{}", code(0), code(1));
    case NetworkShape::seriesOfThree:
      return fmt::format("{}+{}+{}", code(0), code(1), code(2));
    case NetworkShape::parallelOfThree:
      return fmt::format("{}||{}||{}", code(0), code(1), code(2));
    case NetworkShape::parallelThenSeries:
      return fmt::format("({}||{})+{}", code(0), code(1), code(2));
    case NetworkShape::seriesThenParallel:
      return fmt::format("({}+{})||{}", code(0), code(1), code(2));
  }
  return "";
}

}  // namespace compcalc
