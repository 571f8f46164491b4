// The one ranking order of every search and the candidate it ranks before it becomes a Result.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

namespace compcalc {

// The ranking key, compared field by field in this order: worst error, nominal error, parts,
// values outside --prefer, then the network values in layout order.
struct RankKey {
  double worstError = 0;
  double nominalError = 0;  // the magnitude
  int partCount = 0;        // every part of every network
  int outsidePreferred = 0;
  std::array<double, 3> values{};  // the networks' values in layout order; unused ones 0

  friend bool operator<(const RankKey& a, const RankKey& b) {
    return std::tie(a.worstError, a.nominalError, a.partCount, a.outsidePreferred, a.values) <
           std::tie(b.worstError, b.nominalError, b.partCount, b.outsidePreferred, b.values);
  }
};

// A candidate as a search ranks it: its key and the indices of its networks in their lists, in
// layout order.
struct Candidate {
  RankKey key;
  std::array<std::uint32_t, 3> index{};
};

struct CandidateBefore {
  bool operator()(const Candidate& a, const Candidate& b) const { return a.key < b.key; }
};

}  // namespace compcalc
