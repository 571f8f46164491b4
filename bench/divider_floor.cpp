// The divider floor: the least a single thread does for compcalc's E24 three-part divider job
// (12 V to 3.3 V, 35 kΩ load), as a measure of what one core here allows. It builds the same 2.4
// million networks of up to three parts over 10 Ω..1 MΩ as 8-byte keys (the value's bits, the low
// 24 replaced by a build code), counts and places them into 2,048 buckets by value, sorts each
// bucket in the cache, keeps one key per key value (values within 2^-28 of each other count as
// one, and none is worked out again), and walks every upper network against the two lower ones
// around its ideal in one pass, on nominal values. It checks no tolerance, limit or ranking, so
// compcalc's search of the same job does strictly more. Prints the best pair.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCodeBits = 24;  // 3 bits of shape and 7 bits for each of three part indices
constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << kCodeBits) - 1;
constexpr std::size_t kBuckets = 2048;

std::vector<double> e24Values() {
  const int mantissas[] = {100, 110, 120, 130, 150, 160, 180, 200, 220, 240, 270, 300,
                           330, 360, 390, 430, 470, 510, 560, 620, 680, 750, 820, 910};
  std::vector<double> values;
  for (double decade = 0.1; decade < 1e4; decade *= 10) {
    for (const int mantissa : mantissas) values.push_back(std::round(mantissa * decade * 10) / 10);
  }
  values.push_back(1e6);
  return values;
}

// Calls visit(value, code) for every network: a part alone, two in series or parallel, three in
// series, in parallel, a parallel pair in series with a third, a series pair parallel to one.
template <class Visit>
void forEachNetwork(const std::vector<double>& v, Visit visit) {
  const auto code = [](std::uint64_t shape, std::size_t i, std::size_t j, std::size_t k) {
    return shape << 21 | i << 14 | j << 7 | k;
  };
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    visit(v[i], code(0, i, 0, 0));
    for (std::size_t j = i; j < n; ++j) {
      const double sum = v[i] + v[j];
      const double parallel = v[i] * v[j] / sum;
      visit(sum, code(1, i, j, 0));
      visit(parallel, code(2, i, j, 0));
      for (std::size_t k = 0; k < n; ++k) {
        if (k >= j) {
          visit(sum + v[k], code(3, i, j, k));
          visit(parallel * v[k] / (parallel + v[k]), code(4, i, j, k));
        }
        visit(parallel + v[k], code(5, i, j, k));
        visit(sum * v[k] / (sum + v[k]), code(6, i, j, k));
      }
    }
  }
}

double valueOf(std::uint64_t key) {
  return std::bit_cast<double>(key & ~kCodeMask);
}

}  // namespace

int main() {
  const std::vector<double> values = e24Values();
  // The smallest network is three of the smallest part in parallel, the largest three of the
  // largest in series.
  const std::uint64_t low = std::bit_cast<std::uint64_t>(values.front() / 3) & ~kCodeMask;
  const std::uint64_t high = std::bit_cast<std::uint64_t>(values.back() * 3);
  int shift = 0;
  while ((high - low) >> shift >= kBuckets) ++shift;
  const auto bucketOf = [&](double value) {
    return (std::clamp(std::bit_cast<std::uint64_t>(value), low, high) - low) >> shift;
  };

  std::vector<std::uint32_t> starts(kBuckets + 1);
  forEachNetwork(values, [&](double value, std::uint64_t) { ++starts[bucketOf(value) + 1]; });
  for (std::size_t b = 1; b <= kBuckets; ++b) starts[b] += starts[b - 1];
  const std::size_t total = starts[kBuckets];
  const std::size_t bytes = (total * sizeof(std::uint64_t) + (2u << 20) - 1) / (2u << 20) * (2u << 20);
  auto* const keys = static_cast<std::uint64_t*>(std::aligned_alloc(2u << 20, bytes));
  if (!keys) return 1;
  madvise(keys, bytes, MADV_HUGEPAGE);
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  forEachNetwork(values, [&](double value, std::uint64_t code) {
    keys[next[bucketOf(value)]++] = (std::bit_cast<std::uint64_t>(value) & ~kCodeMask) | code;
  });

  // Each bucket: a counting sort on its next bits, an insertion sort of what shares a fine bucket,
  // the lowest code kept of each key value.
  std::vector<std::uint64_t> sorted;
  std::vector<std::uint32_t> fine;
  std::size_t kept = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    const std::uint64_t* const first = keys + starts[b];
    const std::size_t size = starts[b + 1] - starts[b];
    if (size == 0) continue;
    const std::uint64_t bucketLow = low + (static_cast<std::uint64_t>(b) << shift);
    int fineShift = 0;
    while ((std::uint64_t{1} << shift) >> fineShift >= size) ++fineShift;
    const auto fineOf = [&](std::uint64_t key) { return (key - bucketLow) >> fineShift; };
    fine.assign(((std::uint64_t{1} << shift) >> fineShift) + 2, 0);
    for (std::size_t i = 0; i < size; ++i) ++fine[fineOf(first[i]) + 1];
    for (std::size_t k = 1; k < fine.size(); ++k) fine[k] += fine[k - 1];
    sorted.resize(size);
    for (std::size_t i = 0; i < size; ++i) sorted[fine[fineOf(first[i])]++] = first[i];
    for (std::size_t i = 1; i < size; ++i) {
      const std::uint64_t key = sorted[i];
      std::size_t at = i;
      for (; at > 0 && (key & ~kCodeMask) < (sorted[at - 1] & ~kCodeMask); --at) sorted[at] = sorted[at - 1];
      sorted[at] = key;
    }
    for (const std::uint64_t key : sorted) {
      if (kept > 0 && (keys[kept - 1] & ~kCodeMask) == (key & ~kCodeMask)) {
        keys[kept - 1] = std::min(keys[kept - 1], key);
      } else {
        keys[kept++] = key;
      }
    }
  }

  // Vout = Vin·(Rl || load)/(Ru + Rl || load): the ideal lower network rises with the upper one.
  const double vin = 12;
  const double target = 3.3;
  const double load = 35e3;
  const double loaded = target / (vin - target);  // (Rl || load)/Ru at the target
  double best = INFINITY;
  std::size_t bestUpper = 0;
  std::size_t bestLower = 0;
  std::size_t lower = 0;
  for (std::size_t upper = 0; upper < kept; ++upper) {
    const double ideal = loaded * valueOf(keys[upper]);
    if (ideal >= load) break;
    const double wanted = ideal * load / (load - ideal);
    while (lower + 1 < kept && valueOf(keys[lower + 1]) < wanted) ++lower;
    for (std::size_t l = lower; l < std::min(lower + 2, kept); ++l) {
      const double rl = valueOf(keys[l]) * load / (valueOf(keys[l]) + load);
      const double error = std::fabs(vin * rl / (valueOf(keys[upper]) + rl) / target - 1);
      if (error < best) {
        best = error;
        bestUpper = upper;
        bestLower = l;
      }
    }
  }
  std::printf("%zu networks, %zu values; best %.6g Ω over %.6g Ω, error %.3g\n", total, kept,
              valueOf(keys[bestUpper]), valueOf(keys[bestLower]), best);
  std::free(keys);
  return 0;
}
