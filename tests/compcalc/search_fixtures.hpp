// Parts sets, brute-force references and checks shared by the search tests. The references work
// out every value, worst case and ranking key on their own, from the network values and part
// values alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc::testing {

// The thread counts every search is checked with: the single-threaded path, a few threads, and
// more than the smallest lists have chunks of work for.
inline constexpr int kThreadCounts[] = {1, 2, 3, 8};

// noDeadline - a deadline that never passes, for searches that must run to their end.
inline Deadline noDeadline() {
  return Deadline(Deadline::Clock::time_point::max());
}

// ownParts - a parts set of exactly these values.
PartsSet ownParts(ComponentKind kind, std::vector<double> values, int maxParts, double tolerance);

// randomStock - `count` distinct values drawn log-uniformly from [low, high], rounded to three digits
// as stock values are.
std::vector<double> randomStock(std::mt19937_64& random, std::size_t count, double low, double high);

// A candidate as a brute force sees it: its networks' texts, its ranking key and its quantities in
// the layout's order.
struct Reference {
  std::vector<std::string> texts;
  double worstError = 0;
  double nominalError = 0;
  int partCount = 0;
  int outsidePreferred = 0;
  std::vector<double> values;  // the networks' values, in layout order
  std::vector<double> quantities;
  int distinctValues = 0;
  std::vector<int> seriesRanks;  // of the distinct values, rarest first: 0 for E3 .. 6 for E192, 7 none
  double impedanceDistance = 0;  // |ln(figure/target)| of the impedance key
};

// The extremes of an output over every corner of the tolerances.
struct Extremes {
  double min = 0;
  double max = 0;
};

// extremesOver - the smallest and largest of `output(corner)` for every corner: `count` factors,
// each one `low` or `high` in turn.
template <class Output>
Extremes extremesOver(int count, Output output) {
  Extremes extremes{output(0u), output(0u)};
  for (unsigned corner = 1; corner < (1u << count); ++corner) {
    const double value = output(corner);
    extremes.min = std::min(extremes.min, value);
    extremes.max = std::max(extremes.max, value);
  }
  return extremes;
}

// worstOf - the larger distance of the extremes from the target, relative to it.
double worstOf(const Extremes& extremes, double target);

// tellable - whether the lower extreme can be told from nothing against the target: target − min
// does not round to the target.
bool tellable(const Extremes& extremes, double target);

// countParts - adds how many parts the networks hold, how many distinct values, how many of those
// are not within 1e-9 relative of a value of `prefer`, and the series each comes from (the networks
// of another list, of the other kind, add on top); the networks given by their part values, which
// may come from lists of their own, or as networks of one list.
void countParts(const std::vector<std::vector<double>>& networkParts, const std::vector<double>& prefer,
                Reference& reference);
void countParts(const NetworkList& list, const std::vector<const Network*>& networks,
                const std::vector<double>& prefer, Reference& reference);

// ranked - the references inside the acceptance window, in `order`, the first `top` (all when 0).
// The window is the one the references were already cut to when `windowTolerance` is empty, else
// the least worst error among them plus that tolerance, and none when that least error is more than
// 10 % beyond the tolerance. The simple order: parts, distinct values,
// worst error at 0.001 percentage points, outside --prefer, series, impedance at a millionth, values;
// the error order takes the worst error first.
std::vector<Reference> ranked(std::vector<Reference> all, std::size_t top, RankOrder order,
                              std::optional<double> windowTolerance);

// prefix - the first `top` of `all` (all of them when fewer).
inline std::vector<Reference> prefix(const std::vector<Reference>& all, std::size_t top) {
  return {all.begin(), all.begin() + static_cast<long>(std::min(top, all.size()))};
}

// windowOf - the tolerance of the acceptance window when `accuracy` is empty.
inline std::optional<double> windowOf(const std::optional<double>& accuracy, double tolerance) {
  return accuracy ? std::nullopt : std::optional(tolerance);
}

// expectSameResults - the same candidates in the same order: networks, keys and every quantity.
void expectSameResults(const std::vector<Result>& actual, const std::vector<Reference>& expected,
                       const std::string& what);

// expectTexts - the results' network texts, "upper/lower" for two networks, in order.
void expectTexts(const std::vector<Result>& actual, const std::vector<std::string>& expected,
                 const std::string& what);

}  // namespace compcalc::testing
