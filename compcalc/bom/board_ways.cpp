#include "compcalc/bom/board_ways.hpp"

#include <algorithm>
#include <map>

#include "compcalc/bom/listed_check.hpp"
#include "compcalc/bom/model.hpp"

namespace compcalc {
namespace {

// The costed values of one kind: every part value of the kind's parts sets, ascending, merged to
// 1e-9 relative, those on `prefer` left out.
std::vector<double> costedValues(const std::vector<const NetworkBuilds*>& sets, ComponentKind kind,
                                 const PreferredValues& prefer) {
  std::vector<double> values;
  for (const NetworkBuilds* set : sets) {
    if (set->kind() != kind) continue;
    for (const double v : set->partValues())
      if (!prefer.contains(v)) values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end(), samePartValue), values.end());
  return values;
}

// The id of every part of a set among `valueOf[first, end)`; kFreePart for a preferred one.
PartIds partIds(const NetworkBuilds& set, const std::vector<double>& valueOf, std::size_t first,
                std::size_t end) {
  PartIds ids;
  const auto begin = valueOf.begin() + static_cast<std::ptrdiff_t>(first);
  const auto stop = valueOf.begin() + static_cast<std::ptrdiff_t>(end);
  for (const double v : set.partValues()) {
    const auto at = std::find_if(begin, stop, [&](double w) { return samePartValue(v, w); });
    ids.push_back(at == stop ? kFreePart : static_cast<int>(at - valueOf.begin()));
  }
  return ids;
}

// How many choices a listing's blocks hold.
std::size_t choiceCount(const CandidateListing& listing) {
  std::size_t count = 0;
  for (const ListedBlock& block : listing.blocks) {
    std::size_t product = 1;
    for (std::size_t role = 0; role < listing.roles.size(); ++role)
      product *= block.end[role] - block.begin[role];
    count += product;
  }
  return count;
}

// Whether the networks of `choice` have the values of one of `values`.
bool hasValuesOf(const CandidateListing& listing, const BuildChoice& choice,
                 const std::vector<NetworkValues>& values) {
  return std::any_of(values.begin(), values.end(), [&](const NetworkValues& wanted) {
    for (std::size_t role = 0; role < listing.roles.size(); ++role) {
      if (!sameNetworkValue(listing.roles[role]->value(choice[role]), wanted[role])) return false;
    }
    return true;
  });
}

}  // namespace

BoardWays boardWays(const std::vector<std::shared_ptr<const CandidateListing>>& listings,
                    const PreferredValues& prefer,
                    const std::vector<std::optional<std::vector<NetworkValues>>>& only,
                    std::optional<std::size_t> mostResistorValues, const Deadline& deadline) {
  BoardWays board;
  std::vector<const NetworkBuilds*> sets;
  for (const auto& listing : listings) {
    for (const auto& set : listing->roles)
      if (std::find(sets.begin(), sets.end(), set.get()) == sets.end()) sets.push_back(set.get());
  }
  const std::vector<double> resistors = costedValues(sets, ComponentKind::resistor, prefer);
  const std::vector<double> capacitors = costedValues(sets, ComponentKind::capacitor, prefer);
  board.problem.resistorCount = resistors.size();
  board.problem.capacitorCount = capacitors.size();
  board.valueOf = resistors;
  board.valueOf.insert(board.valueOf.end(), capacitors.begin(), capacitors.end());
  std::map<const NetworkBuilds*, std::shared_ptr<const CostedBuilds>> costedOf;
  for (const NetworkBuilds* set : sets) {
    const bool resistor = set->kind() == ComponentKind::resistor;
    costedOf[set] = std::make_shared<const CostedBuilds>(
        *set, partIds(*set, board.valueOf, resistor ? 0 : resistors.size(),
                      resistor ? resistors.size() : board.valueOf.size()));
  }

  for (std::size_t r = 0; r < listings.size(); ++r) {
    const std::shared_ptr<const CandidateListing>& listing = listings[r];
    board.complete = board.complete && listing->complete;
    std::vector<std::shared_ptr<const CostedBuilds>> costed;
    for (const auto& set : listing->roles) costed.push_back(costedOf.at(set.get()));
    std::vector<ValueOption>& options = board.problem.options.emplace_back();
    std::optional<ValueOption> fewest;  // of the options left out
    board.problem.checked.emplace_back();
    const bool timer = listing->roles.size() == 3;
    if (!only[r] && !listing->blocks.empty() && (timer || choiceCount(*listing) > kMaxListedChoices)) {
      board.problem.checked.back() = std::make_shared<ListedCheck>(listing, std::move(costed));
    } else {
      for (std::size_t b = 0; b < listing->blocks.size(); ++b) {
        if (b % 64 == 63 && deadline.passed()) {
          board.complete = false;
          break;
        }
        std::vector<std::span<const std::uint32_t>> ranges;
        for (std::size_t role = 0; role < listing->roles.size(); ++role)
          ranges.push_back(listing->range(listing->blocks[b], role));
        forEachChoice(ranges, [&](const BuildChoice& choice) {
          if (only[r] && !hasValuesOf(*listing, choice, *only[r])) return;
          ValueOption option = wayOf(*listing, costed, choice);
          const auto resistorValues =
              std::lower_bound(option.values.begin(), option.values.end(), resistors.size()) -
              option.values.begin();
          if (!mostResistorValues || static_cast<std::size_t>(resistorValues) <= *mostResistorValues) {
            options.push_back(option);
            return;
          }
          board.problem.optionsUpTo = mostResistorValues;
          if (!fewest || option.values.size() < fewest->values.size()) fewest = option;
        });
      }
      // The greedy board takes an option of every requirement.
      if (options.empty() && fewest) options.push_back(*fewest);
      options = bestPerValueSet(std::move(options));
    }
    board.listings.push_back(listing);
  }
  return board;
}

Result wayResult(const BoardWays& board, std::size_t r, const WayTag& tag, const PreferredValues& prefer) {
  Result result = board.listings[r]->result(tag);
  finishResult(result, prefer);
  return result;
}

}  // namespace compcalc
