// A requirement of too many choices to hold as options, checked against a value set through its
// listing: the builds at hand with the set's values, then the listing's blocks that hold them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compcalc/bom/value_sets.hpp"
#include "compcalc/search/candidate_listing.hpp"

namespace compcalc {

// The value id of every part of a parts set, or kFreePart for one on --prefer.
constexpr int kFreePart = -1;
using PartIds = std::vector<int>;

// The costed values and part count of every build of a parts set, worked out once for the board.
class CostedBuilds {
 public:
  CostedBuilds(const NetworkBuilds& builds, PartIds partIds);

  const OptionValues& values(std::uint32_t build) const { return values_[build]; }
  int parts(std::uint32_t build) const { return parts_[build]; }
  const PartIds& partIds() const { return partIds_; }

 private:
  PartIds partIds_;
  std::vector<OptionValues> values_;
  std::vector<std::uint8_t> parts_;
};

// wayOf - the option of a listed choice: the costed values of its parts, its parts and error, and
// the choice as its tag. `costed` per role of the listing.
ValueOption wayOf(const CandidateListing& listing,
                  const std::vector<std::shared_ptr<const CostedBuilds>>& costed, const BuildChoice& choice);

// setOf - wayOf without the error (0), for an option that stands for its value set alone.
ValueOption setOf(const CandidateListing& listing,
                  const std::vector<std::shared_ptr<const CostedBuilds>>& costed, const BuildChoice& choice);

class ListedCheck final : public CheckedRequirement {
 public:
  ListedCheck(std::shared_ptr<const CandidateListing> listing,
              std::vector<std::shared_ptr<const CostedBuilds>> costed);

  bool holds(const std::vector<ValueId>& values, bool capacitorsFree) const override;
  std::optional<ValueOption> best(const std::vector<ValueId>& values) const override;
  ValueOption anyWay() const override;
  std::size_t leastCapacitorValues() const override { return leastCapacitorValues_; }

 private:
  // The builds of `role` whose parts are free or among `values`, ascending; none for a role left
  // free (capacitors when `capacitorsFree`), which any build meets.
  std::optional<std::vector<std::uint32_t>> atHand(std::size_t role, const std::vector<ValueId>& values,
                                                   bool capacitorsFree) const;

  // The blocks whose key build is one of `keys` (every block when there are none to go by).
  template <class Visit>
  void forEachBlock(const std::optional<std::vector<std::uint32_t>>& keys, const Visit& visit) const;

  std::shared_ptr<const CandidateListing> listing_;
  std::vector<std::shared_ptr<const CostedBuilds>> costed_;  // per role
  std::size_t keyRole_ = 0;                                  // a role of one build in every block
  std::vector<std::uint32_t> blocksByKey_;                   // the blocks ascending by their key build
  std::size_t leastCapacitorValues_ = 0;
};

}  // namespace compcalc
