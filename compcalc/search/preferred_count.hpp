// The second-last ranking count of a pair of resistor networks: how many distinct part values they
// hold that are not on --prefer. Networks of one list tell values apart by part index; networks of
// two lists (each leg with parts of its own) are compared by value.
#pragma once

#include <array>
#include <vector>

#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"

namespace compcalc {

class PreferredCount {
 public:
  // `second` is null when both networks come from `first`; the lists must outlive the count.
  PreferredCount(const PreferredValues& prefer, const NetworkList& first, const NetworkList* second)
      : first_(&first), second_(second), firstFlags_(flags(prefer, first)) {
    if (second) secondFlags_ = flags(prefer, *second);
  }

  // The count for `a` of the first list and `b` of the second (or the first).
  int operator()(const Network& a, const Network& b) const {
    if (!second_) return partsOutsidePreferred({&a, &b}, firstFlags_);
    std::array<double, 6> outside{};  // the distinct values so far; at most three parts a network
    int count = 0;
    const auto add = [&](const NetworkList& list, const Network& network,
                         const std::vector<bool>& preferred) {
      for (int i = 0; i < partCount(network.shape); ++i) {
        if (preferred[network.part[i]]) continue;
        const double value = list.partValues[network.part[i]];
        bool seen = false;
        for (int j = 0; j < count; ++j) seen = seen || outside[j] == value;
        if (!seen) outside[count++] = value;
      }
    };
    add(*first_, a, firstFlags_);
    add(*second_, b, secondFlags_);
    return count;
  }

 private:
  static std::vector<bool> flags(const PreferredValues& prefer, const NetworkList& list) {
    std::vector<bool> preferred(list.partValues.size());
    for (std::size_t i = 0; i < preferred.size(); ++i) preferred[i] = prefer.contains(list.partValues[i]);
    return preferred;
  }

  const NetworkList* first_;
  const NetworkList* second_;
  std::vector<bool> firstFlags_;
  std::vector<bool> secondFlags_;
};

}  // namespace compcalc
