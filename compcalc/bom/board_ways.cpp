#include "compcalc/bom/board_ways.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <iterator>
#include <map>
#include <type_traits>

#include "compcalc/bom/listed_check.hpp"
#include "compcalc/bom/model.hpp"
#include "compcalc/model/network_threads.hpp"
#include "compcalc/search/search_threads.hpp"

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

// The network values a requirement keeps under a candidate limit, looked up by the first role's
// value: a listing holds hundreds of thousands of choices and the limit as many values, too many
// to compare pair by pair.
class KeptValues {
 public:
  explicit KeptValues(std::vector<NetworkValues> values) : values_(std::move(values)) {
    std::sort(values_.begin(), values_.end());
  }

  // holds - whether the networks of `choice` have the values of one kept.
  bool holds(const CandidateListing& listing, const BuildChoice& choice) const {
    const double first = listing.roles[0]->value(choice[0]);
    assert(first > 0);
    // Every value within 1e-12 relative of `first` lies inside this bracket.
    const auto from = std::lower_bound(values_.begin(), values_.end(), first * (1 - 2e-12),
                                       [](const NetworkValues& v, double low) { return v[0] < low; });
    for (auto at = from; at != values_.end() && (*at)[0] <= first * (1 + 2e-12); ++at) {
      bool same = true;
      for (std::size_t role = 0; role < listing.roles.size() && same; ++role)
        same = sameNetworkValue(listing.roles[role]->value(choice[role]), (*at)[role]);
      if (same) return true;
    }
    return false;
  }

 private:
  std::vector<NetworkValues> values_;  // ascending
};

// The options of a listed requirement, one per value set as bestPerValueSet leaves them.
struct ListedOptions {
  std::vector<ValueOption> options;
  std::optional<ValueOption> fewest;  // the first of the fewest values among those left out
  bool leftOut = false;               // some option had more than mostResistorValues
  bool complete = true;               // false when the deadline cut the blocks short
  // The fewest costed values of a choice, over every choice visited (with `only` too, before it
  // keeps some): what the requirement needs alone.
  std::size_t leastValues = SIZE_MAX;
};

// Blocks worth a thread: each a few choices to hundreds, a worst case and a sorted value set each.
constexpr std::size_t kBlocksPerThread = 256;

// Every build of a block's range, for forEachListedChoice.
struct EveryBuild {};

// forEachListedChoice - visit(t, b, choice) in thread t for every choice of block b of the
// listing whose build of each role r passes keep(r, build) (with EveryBuild, of every build), the
// blocks in chunks shared out to `threads`; false when the deadline cut it short.
template <class Keep, class Visit>
bool forEachListedChoice(const CandidateListing& listing, int threads, const Deadline& deadline,
                         const Keep& keep, const Visit& visit) {
  const Slices slices{listing.blocks.size(), threads};
  std::atomic<bool> cut = false;
  inThreads(threads, [&](int t) {
    std::vector<std::vector<std::uint32_t>> kept(listing.roles.size());
    for (std::size_t c = static_cast<std::size_t>(t); c < slices.chunks();
         c += static_cast<std::size_t>(threads)) {
      for (std::size_t b = slices.begin(c); b < slices.end(c); ++b) {
        // A block holds up to thousands of choices, so the clock is read every few.
        if (b % 8 == 7 && (cut || deadline.passed())) {
          cut = true;
          return;
        }
        std::vector<std::span<const std::uint32_t>> ranges;
        for (std::size_t role = 0; role < listing.roles.size(); ++role) {
          const std::span<const std::uint32_t> range = listing.range(listing.blocks[b], role);
          if constexpr (std::is_same_v<Keep, EveryBuild>) {
            ranges.push_back(range);
          } else {
            kept[role].clear();
            std::copy_if(range.begin(), range.end(), std::back_inserter(kept[role]),
                         [&](std::uint32_t build) { return keep(role, build); });
            ranges.push_back(kept[role]);
          }
        }
        forEachChoice(ranges, [&](const BuildChoice& choice) { visit(t, b, choice); });
      }
    }
  });
  return !cut;
}

// listedOptions - every choice of the listing's blocks (with `only`, those of its network values
// alone) as an option, those of more than `mostResistorValues` resistor values left out, one per
// value set. With `setsOnly` the options stand for their sets alone (setOf), and those holding a
// value that alone meets the requirement are left out too: they hold another option. The
// options of all threads are reduced together: the best of a set (fewest parts, least error,
// smallest tag) is the same however its options are grouped, so the options are the same for any
// count of threads.
ListedOptions listedOptions(const CandidateListing& listing,
                            const std::vector<std::shared_ptr<const CostedBuilds>>& costed,
                            const std::optional<std::vector<NetworkValues>>& only, std::size_t resistorCount,
                            std::size_t valueCount, std::optional<std::size_t> mostResistorValues,
                            const Deadline& deadline, bool setsOnly) {
  assert(!setsOnly || !only);  // the values found alone must be of every choice
  const std::optional<KeptValues> kept =
      only ? std::optional<KeptValues>(std::in_place, *only) : std::nullopt;
  const int threads = threadsFor(listing.blocks.size(), kBlocksPerThread);
  ListedOptions listed;
  // Per thread: its options, and the block of its fewest, which is the first in the blocks' order
  // of the fewest values whatever the count of threads.
  std::vector<ListedOptions> shares(static_cast<std::size_t>(threads));
  std::vector<std::size_t> fewestAt(static_cast<std::size_t>(threads));
  // The values that alone meet the requirement, marked by the threads (each sets bits to 1 alone).
  // Each keeps its option here: the options below leave out the sets that hold it, and the
  // deadline may cut them short before the block of the value alone, even the first blocks' own
  // best (a set of two values, one of which meets the requirement alone with more parts).
  std::vector<std::atomic<char>> single(setsOnly ? valueCount : 0);
  if (setsOnly) {
    // A set of one value has at most one resistor value.
    assert(!mostResistorValues || *mostResistorValues >= 1);
    // Such a choice is of builds of one costed value at most each: few of a block's.
    const auto ofOneValue = [&](std::size_t role, std::uint32_t build) {
      return costed[role]->values(build).size() <= 1;
    };
    listed.complete = forEachListedChoice(listing, threads, deadline, ofOneValue,
                                          [&](int t, std::size_t, const BuildChoice& choice) {
                                            const ValueOption set = setOf(listing, costed, choice);
                                            if (set.values.size() != 1 || set.values.front() >= single.size())
                                              return;
                                            single[set.values.front()] = 1;
                                            shares[static_cast<std::size_t>(t)].options.push_back(set);
                                          });
  }
  const auto holdsSingle = [&](const OptionValues& values) {
    return values.size() > 1 && std::any_of(values.begin(), values.end(),
                                            [&](ValueId v) { return v < single.size() && single[v] != 0; });
  };
  // Run even when the deadline has passed: the listing's first blocks, its own best among them,
  // are taken before any look at the clock.
  const bool complete = forEachListedChoice(
      listing, threads, deadline, EveryBuild{}, [&](int t, std::size_t b, const BuildChoice& choice) {
        ListedOptions& share = shares[static_cast<std::size_t>(t)];
        if (kept) {
          share.leastValues = std::min(share.leastValues, setOf(listing, costed, choice).values.size());
          if (!kept->holds(listing, choice)) return;
        }
        ValueOption option = setsOnly ? setOf(listing, costed, choice) : wayOf(listing, costed, choice);
        share.leastValues = std::min(share.leastValues, option.values.size());
        if (setsOnly && holdsSingle(option.values)) return;
        const auto resistorValues = static_cast<std::size_t>(
            std::lower_bound(option.values.begin(), option.values.end(), resistorCount) -
            option.values.begin());
        if (!mostResistorValues || resistorValues <= *mostResistorValues) {
          share.options.push_back(option);
          return;
        }
        share.leftOut = true;
        if (!share.fewest || option.values.size() < share.fewest->values.size()) {
          share.fewest = option;
          fewestAt[static_cast<std::size_t>(t)] = b;
        }
      });
  listed.complete = listed.complete && complete;
  std::vector<std::vector<ValueOption>> runs;
  std::size_t firstFewest = 0;
  for (std::size_t t = 0; t < shares.size(); ++t) {
    ListedOptions& share = shares[t];
    runs.push_back(std::move(share.options));
    listed.leftOut = listed.leftOut || share.leftOut;
    listed.leastValues = std::min(listed.leastValues, share.leastValues);
    if (share.fewest && (!listed.fewest || std::pair(share.fewest->values.size(), fewestAt[t]) <
                                               std::pair(listed.fewest->values.size(), firstFewest))) {
      listed.fewest = share.fewest;
      firstFewest = fewestAt[t];
    }
  }
  listed.options = bestPerValueSet(std::move(runs), threads);
  return listed;
}

}  // namespace

BoardWays boardWays(const std::vector<std::shared_ptr<const CandidateListing>>& listings,
                    const PreferredValues& prefer,
                    const std::vector<std::optional<std::vector<NetworkValues>>>& only,
                    std::optional<std::size_t> mostResistorValues, const Deadline& deadline,
                    std::size_t maxChoicesWithWays) {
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
    board.problem.checked.emplace_back();
    board.problem.setsOnly.push_back(0);
    const bool timer = listing->roles.size() == 3;
    const std::size_t choices = choiceCount(*listing);
    if (!only[r] && !listing->blocks.empty() && (timer || choices > kMaxListedChoices)) {
      board.problem.checked.back() = std::make_shared<ListedCheck>(listing, std::move(costed));
    } else {
      const bool setsOnly = !only[r] && choices > maxChoicesWithWays;
      if (setsOnly) {
        board.problem.checked.back() = std::make_shared<ListedCheck>(listing, costed);
        board.problem.setsOnly.back() = 1;
      }
      ListedOptions listed = listedOptions(*listing, costed, only[r], resistors.size(), board.valueOf.size(),
                                           mostResistorValues, deadline, setsOnly);
      board.complete = board.complete && listed.complete;
      if (listed.leftOut) board.problem.optionsUpTo = mostResistorValues;
      // Options left out have more resistor values than those kept; a cut listing bounds nothing.
      std::size_t least = listed.leastValues;
      if (mostResistorValues && (listed.leftOut || listing->scopeLeftOut))
        least = std::min(least, *mostResistorValues + 1);
      if (listed.complete && listing->complete && least != SIZE_MAX)
        board.valuesNeededAlone = std::max(board.valuesNeededAlone, least);
      // The greedy board takes an option of every requirement.
      if (listed.options.empty() && listed.fewest) listed.options.push_back(*listed.fewest);
      options = std::move(listed.options);
    }
    // The listing's own scope leaves candidates out as the options' limit does, checked or not.
    if (listing->scopeLeftOut) board.problem.optionsUpTo = mostResistorValues;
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
