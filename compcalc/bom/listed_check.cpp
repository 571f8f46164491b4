/*
 * Tells whether a given set of costed values allows some candidate of one requirement's listing,
 * and which such candidate is best. A listing consists of blocks, each with a range of builds per
 * role, and a candidate takes one build from each range of a block. ListedCheck first works out,
 * role by role, which builds the given values can make, then visits the blocks whose key-role
 * build is among them and compares their other ranges with the builds at hand. CostedBuilds
 * supplies the costed values and part count of each build, which setOf merges over the roles.
 */
#include "compcalc/bom/listed_check.hpp"

#include <algorithm>
#include <cassert>

namespace compcalc {

// Free parts count towards a build's parts but bring no value: ids 7, free, 7 give the values {7}
// and 3 parts. The loop reads the member partIds_, since the parameter has been moved from.
CostedBuilds::CostedBuilds(const NetworkBuilds& builds, PartIds partIds) : partIds_(std::move(partIds)) {
  values_.resize(builds.count());
  parts_.resize(builds.count());
  for (std::uint32_t b = 0; b < builds.count(); ++b) {
    OptionValues& values = values_[b];
    parts_[b] = static_cast<std::uint8_t>(builds.partCount(b));
    for (int p = 0; p < builds.partCount(b); ++p) {
      const int id = partIds_[builds.part(b, p)];
      if (id != kFreePart) values.push_back(static_cast<ValueId>(id));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
  }
}

// `costed` must run parallel to the listing's roles. The worst-case error stays 0 here; wayOf
// fills it in.
ValueOption setOf(const CandidateListing& listing,
                  const std::vector<std::shared_ptr<const CostedBuilds>>& costed, const BuildChoice& choice) {
  ValueOption way{{}, 0, 0, choice};
  for (std::size_t role = 0; role < listing.roles.size(); ++role) {
    way.parts += costed[role]->parts(choice[role]);
    // Each value sorted into place: a few at most.
    for (const ValueId v : costed[role]->values(choice[role])) {
      // Insertion into a sorted list: for 5 into {2, 9}, `at` points to 9, the push gives {2, 9,
      // 5} and the rotation {2, 5, 9}. `at` is used again after the push, so the elements must not
      // move in memory when the list grows.
      ValueId* at = std::lower_bound(way.values.begin(), way.values.end(), v);
      if (at != way.values.end() && *at == v) continue;
      way.values.push_back(v);
      std::rotate(at, way.values.end() - 1, way.values.end());
    }
  }
  return way;
}

ValueOption wayOf(const CandidateListing& listing,
                  const std::vector<std::shared_ptr<const CostedBuilds>>& costed, const BuildChoice& choice) {
  ValueOption way = setOf(listing, costed, choice);
  way.worstError = listing.worstError(choice);
  return way;
}

ListedCheck::ListedCheck(std::shared_ptr<const CandidateListing> listing,
                         std::vector<std::shared_ptr<const CostedBuilds>> costed)
    : listing_(std::move(listing)), costed_(std::move(costed)) {
  const auto& blocks = listing_->blocks;
  assert(!blocks.empty());
  const auto single = [&](std::size_t role) {
    return std::all_of(blocks.begin(), blocks.end(),
                       [&](const ListedBlock& block) { return block.end[role] - block.begin[role] == 1; });
  };
  // Each listing has one: a divider's upper build, a timer's capacitor.
  keyRole_ = listing_->roles.size() - 1;
  while (keyRole_ > 0 && !single(keyRole_)) --keyRole_;
  // The loop above stops at role 0 without testing it, so the role it ends on still has to be
  // checked.
  assert(single(keyRole_));
  // The fewest costed capacitor values of a capacitor role's builds: the most of those over the
  // roles, as two roles may share values.
  for (std::size_t role = 0; role < listing_->roles.size(); ++role) {
    if (listing_->roles[role]->kind() != ComponentKind::capacitor) continue;
    // For example, capacitor roles needing at least 1 and 2 values give 2, not 3, because the one
    // value may be among the two.
    std::size_t least = SIZE_MAX;
    for (const ListedBlock& block : blocks) {
      for (const std::uint32_t build : listing_->range(block, role))
        least = std::min(least, costed_[role]->values(build).size());
    }
    leastCapacitorValues_ = std::max(leastCapacitorValues_, least);
  }
  // Block indices ordered by their single key-role build, so that forEachBlock can find the blocks
  // of a build by binary search. The blocks themselves stay in listing order.
  blocksByKey_.resize(blocks.size());
  for (std::uint32_t b = 0; b < blocks.size(); ++b) blocksByKey_[b] = b;
  std::stable_sort(blocksByKey_.begin(), blocksByKey_.end(), [&](std::uint32_t x, std::uint32_t y) {
    return listing_->builds[blocks[x].begin[keyRole_]] < listing_->builds[blocks[y].begin[keyRole_]];
  });
}

// Lists the builds of a role that can be made from free parts and the parts whose ids are in
// `values`, which must be ascending for the binary search. No list at all (nullopt) means that any
// build will do, whereas an empty list means that none can be made.
std::optional<std::vector<std::uint32_t>> ListedCheck::atHand(std::size_t role,
                                                              const std::vector<ValueId>& values,
                                                              bool capacitorsFree) const {
  const NetworkBuilds& builds = *listing_->roles[role];
  if (capacitorsFree && builds.kind() == ComponentKind::capacitor) return std::nullopt;
  std::vector<std::uint16_t> parts;
  for (std::size_t p = 0; p < costed_[role]->partIds().size(); ++p) {
    const int id = costed_[role]->partIds()[p];
    if (id == kFreePart || std::binary_search(values.begin(), values.end(), static_cast<ValueId>(id)))
      parts.push_back(static_cast<std::uint16_t>(p));
  }
  std::vector<std::uint32_t> found;
  forEachBuildOf(parts, builds.maxParts(),
                 [&](NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
                   found.push_back(builds.find(shape, a, b, c));
                 });
  // The merge in common and the lookup order in forEachBlock need ascending builds.
  std::sort(found.begin(), found.end());
  return found;
}

template <class Visit>
void ListedCheck::forEachBlock(const std::optional<std::vector<std::uint32_t>>& keys,
                               const Visit& visit) const {
  const auto& blocks = listing_->blocks;
  if (!keys) {
    for (const ListedBlock& block : blocks) {
      if (!visit(block)) return;
    }
    return;
  }
  const auto keyOf = [&](std::uint32_t b) { return listing_->builds[blocks[b].begin[keyRole_]]; };
  for (const std::uint32_t key : *keys) {
    // Finds the first block of this key, then walks the run of equal ones. With block keys 4, 4,
    // 9, key 4 visits two blocks; key 5 lands on 9 and visits none. A false from `visit` ends the
    // whole walk, not just this run.
    auto at = std::lower_bound(blocksByKey_.begin(), blocksByKey_.end(), key,
                               [&](std::uint32_t b, std::uint32_t k) { return keyOf(b) < k; });
    for (; at != blocksByKey_.end() && keyOf(*at) == key; ++at) {
      if (!visit(blocks[*at])) return;
    }
  }
}

namespace {

// The builds of `hand` (ascending) inside `range` (ascending): both short, so a merge.
std::vector<std::uint32_t> common(std::span<const std::uint32_t> range,
                                  const std::vector<std::uint32_t>& hand) {
  std::vector<std::uint32_t> both;
  std::set_intersection(range.begin(), range.end(), hand.begin(), hand.end(), std::back_inserter(both));
  return both;
}

bool meets(std::span<const std::uint32_t> range, const std::optional<std::vector<std::uint32_t>>& hand) {
  if (!hand) return true;
  return std::any_of(hand->begin(), hand->end(), [&](std::uint32_t build) {
    return std::binary_search(range.begin(), range.end(), build);
  });
}

}  // namespace

// Stops at the first block in which every role has a build at hand. With capacitorsFree, capacitor
// roles accept any build, so true then says only that the resistor values suffice.
bool ListedCheck::holds(const std::vector<ValueId>& values, bool capacitorsFree) const {
  const std::size_t roles = listing_->roles.size();
  std::vector<std::optional<std::vector<std::uint32_t>>> hand;
  for (std::size_t role = 0; role < roles; ++role) hand.push_back(atHand(role, values, capacitorsFree));
  bool found = false;
  forEachBlock(hand[keyRole_], [&](const ListedBlock& block) {
    found = true;
    for (std::size_t role = 0; role < roles && found; ++role)
      found = meets(listing_->range(block, role), hand[role]);
    return !found;
  });
  return found;
}

std::optional<ValueOption> ListedCheck::best(const std::vector<ValueId>& values) const {
  const std::size_t roles = listing_->roles.size();
  std::vector<std::optional<std::vector<std::uint32_t>>> hand;
  // Passing false means that each role gets a list, which is why *hand[role] can be read below
  // without a test.
  for (std::size_t role = 0; role < roles; ++role) hand.push_back(atHand(role, values, false));
  std::optional<ValueOption> best;
  forEachBlock(hand[keyRole_], [&](const ListedBlock& block) {
    std::vector<std::vector<std::uint32_t>> inside;
    for (std::size_t role = 0; role < roles; ++role)
      inside.push_back(common(listing_->range(block, role), *hand[role]));
    forEachChoice(std::vector<std::span<const std::uint32_t>>(inside.begin(), inside.end()),
                  [&](const BuildChoice& choice) {
                    ValueOption way = wayOf(*listing_, costed_, choice);
                    if (!best || betterWay(way, *best)) best = std::move(way);
                  });
    // Unlike holds, the walk goes on after a fit, as a later block may have a better way.
    return true;
  });
  return best;
}

// Takes the first build of each role in the first block, whatever values it costs. This needs at
// least one block, which the constructor asserts, and no empty range in it.
ValueOption ListedCheck::anyWay() const {
  const ListedBlock& block = listing_->blocks.front();
  BuildChoice choice{};
  for (std::size_t role = 0; role < listing_->roles.size(); ++role)
    choice[role] = listing_->range(block, role).front();
  return wayOf(*listing_, costed_, choice);
}

}  // namespace compcalc
