#include "compcalc/bom/value_sets.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

#include "compcalc/model/network_threads.hpp"
#include "compcalc/search/search_threads.hpp"

namespace compcalc {
namespace {

using Word = std::uint64_t;
// A requirement's options indexed for the search. An option of at most six values v sits in
// completions[v \ {x}] as bit x for each x of it: the sets T of at most five values, and the
// values x such that T + x holds the option. Larger options (a small timer's of three-part
// networks) are few and are checked one by one. Options go in as the levels reach their size: a level of R
// resistor and C capacitor values needs no option of more of either (most options of a two-part
// board have four resistor values, most of its levels fewer), and the levels only ever grow.
struct IndexedRequirement {
  std::unordered_map<std::uint64_t, std::size_t> completionAt;  // packed T -> start in `bits`
  std::vector<Word> bits;
  std::vector<std::size_t> largeOptions;
  std::vector<std::uint64_t> keys;      // the sets of the packable options, ascending
  std::vector<char> singles;            // per value, whether it alone is an option
  std::vector<std::uint32_t> bySize;    // the options by their count of resistor values
  std::size_t taken = 0;                // bySize[0, taken) are in, or in `deferred`
  std::vector<std::uint32_t> deferred;  // taken, with more capacitor values than a level had

  bool usesResistors = false;  // some option needs a resistor value
  bool usesCapacitors = false;
  bool metByNothing = false;  // an option needs no costed value
};

constexpr std::size_t kIndexedSize = 6;
// T packed one id + 1 per 12 bits, ascending: five ids in 60 bits, so ids stay below 4095.
constexpr std::size_t kIdBits = 12;
// Ids are below kMaxSearchValues, so an id + 1 is never all ones and UINT64_MAX is above every key.
static_assert(kMaxSearchValues < (std::size_t{1} << kIdBits) - 1);
static_assert(kIdBits * (kIndexedSize - 1) <= 64);

std::uint64_t packed(const ValueId* ids, std::size_t count) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < count; ++i) key |= std::uint64_t{ids[i] + 1U} << (kIdBits * i);
  return key;
}

// How many of `values` are resistor values (the ids below resistorCount).
std::size_t resistorValuesOf(const OptionValues& values, std::size_t resistorCount) {
  return static_cast<std::size_t>(
      std::lower_bound(values.begin(), values.end(), static_cast<ValueId>(resistorCount)) - values.begin());
}

// Sets of up to five values sort as one number (ids + 1 in 12 bits each, the first highest, so a
// set comes before those it begins): a board's millions of options sort in a fraction of the time
// the sets themselves take, in the order of the sets.
constexpr std::size_t kPackedValues = 5;
static_assert(kIdBits * kPackedValues <= 64);

bool isPackable(const ValueOption& option) {
  return option.values.size() <= kPackedValues;
}

std::uint64_t packedSet(const OptionValues& values) {
  assert(values.size() <= kPackedValues);
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    key |= std::uint64_t{values[i] + 1U} << (kIdBits * (kPackedValues - 1 - i));
  return key;
}

// An option and its set as a key.
struct KeyedOption {
  std::uint64_t key;
  const ValueOption* option;
};

// appendBestOfEachSet - the best option of each set of `keyed` appended to `best`, by key; of two
// equally good options of one set the earlier in `keyed` is kept.
void appendBestOfEachSet(std::vector<KeyedOption>& keyed, std::vector<ValueOption>& best) {
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const KeyedOption& a, const KeyedOption& b) { return a.key < b.key; });
  for (std::size_t first = 0; first < keyed.size();) {
    const ValueOption* chosen = keyed[first].option;
    std::size_t last = first + 1;
    for (; last < keyed.size() && keyed[last].key == keyed[first].key; ++last)
      if (betterWay(*keyed[last].option, *chosen)) chosen = keyed[last].option;
    best.push_back(*chosen);
    first = last;
  }
}

class Search {
 public:
  Search(const ValueSetProblem& problem, const Deadline& deadline)
      : problem_(problem),
        deadline_(deadline),
        valueCount_(problem.resistorCount + problem.capacitorCount),
        words_((valueCount_ + 63) / 64 + 1) {
    assert(valueCount_ <= kMaxSearchValues);
    requirements_.resize(problem.options.size());
    forEachInThreads(threadsFor(requirements_.size(), 1), requirements_.size(),
                     [&](std::size_t r) { prepare(r); });
  }

  // Runs the level of `resistorSlots` resistor and `capacitorSlots` capacitor values. With
  // `enumerate` every solution goes to `visit`, else the first ends the level. Returns whether any
  // was found; `timedOut` tells whether the deadline cut the level short. With `capacitorsFree` the
  // checked requirements take any capacitor (the options are to be free of them already).
  template <typename Visit>
  bool runLevel(std::size_t resistorSlots, std::size_t capacitorSlots, bool capacitorsFree, bool enumerate,
                Visit visit) {
    slots_ = resistorSlots + capacitorSlots;
    {
      const std::size_t count = requirements_.size();
      std::vector<char> indexed(count);
      forEachInThreads(threadsFor(count, 1), count,
                       [&](std::size_t r) { indexed[r] = indexUpTo(r, resistorSlots, capacitorSlots); });
      // No level is run over a part of the options.
      timedOut_ = timedOut_ || std::find(indexed.begin(), indexed.end(), 0) != indexed.end();
    }
    if (timedOut_) return false;
    capacitorsFree_ = capacitorsFree;
    resistorSlots_ = resistorSlots;
    enumerate_ = enumerate;
    found_ = false;
    chosen_.clear();
    const std::size_t requirements = problem_.options.size();
    completions_.assign((slots_ + 1) * requirements * words_, 0);
    met_.assign((slots_ + 1) * requirements, 0);
    worth_.assign(slots_ + 1, {});
    for (std::size_t r = 0; r < requirements; ++r) {
      const CheckedRequirement* check = problem_.askedOf(r);
      met_[r] = check ? check->holds(chosen_, capacitorsFree_)
                      : requirements_[r].metByNothing || metByLarge(r, ValueId(0), false);
      orCompletion(r, 0, packed(nullptr, 0));
    }
    visit_ = [&](const std::vector<ValueId>& values) { visit(values); };
    if (slots_ == 0) {
      if (std::all_of(met_.begin(), met_.begin() + static_cast<std::ptrdiff_t>(requirements),
                      [](char m) { return m != 0; })) {
        found_ = true;
        visit_(chosen_);
      }
      return found_;
    }
    descend(0);
    return found_;
  }

  bool timedOut() const { return timedOut_; }

 private:
  std::size_t resistorValues(const OptionValues& values) const {
    return resistorValuesOf(values, problem_.resistorCount);
  }

  // Sorts out the options of r, the minimal ones by their count of resistor values.
  void prepare(std::size_t r) {
    const std::vector<ValueOption>& options = problem_.options[r];
    IndexedRequirement& indexed = requirements_[r];
    for (const ValueOption& option : options) {
      const OptionValues& values = option.values;
      if (values.empty()) indexed.metByNothing = true;
      if (!values.empty() && values.front() < problem_.resistorCount) indexed.usesResistors = true;
      if (!values.empty() && values.back() >= problem_.resistorCount) indexed.usesCapacitors = true;
    }
    indexed.singles.assign(valueCount_, 0);
    for (const ValueOption& option : options) {
      if (isPackable(option)) indexed.keys.push_back(packedSet(option.values));
      if (option.values.size() == 1) indexed.singles[option.values.front()] = 1;
    }
    assert(std::is_sorted(indexed.keys.begin(), indexed.keys.end()));
    // By resistor count, a counting sort: there are at most OptionValues::kCapacity.
    std::array<std::vector<std::uint32_t>, OptionValues::kCapacity + 1> buckets;
    for (std::uint32_t o = 0; o < options.size(); ++o)
      buckets[resistorValues(options[o].values)].push_back(o);
    for (const auto& bucket : buckets)
      indexed.bySize.insert(indexed.bySize.end(), bucket.begin(), bucket.end());
  }

  // Whether option o of r holds no other option of r. A value set holds an option just when it
  // holds a minimal one, and a requirement not yet met by a set can only be met through the value
  // added last, so the completions and checks are the same over the minimal options alone; they
  // may be far fewer (a divider of 0.5 is met by every value v alone, as v/v, and so is every set
  // that holds one). Options of more values than a key packs are kept.
  bool isMinimal(const IndexedRequirement& indexed, const ValueOption& option) const {
    const OptionValues& values = option.values;
    if (values.empty()) return true;
    if (indexed.metByNothing) return false;
    if (values.size() == 1) return true;
    // Its single values, then its other proper subsets by their keys.
    if (std::any_of(values.begin(), values.end(), [&](ValueId v) { return indexed.singles[v] != 0; }))
      return false;
    if (!isPackable(option)) return true;
    for (std::uint32_t mask = 1; mask + 1 < (1U << values.size()); ++mask) {
      if (std::popcount(mask) < 2) continue;
      OptionValues subset;
      for (std::size_t i = 0; i < values.size(); ++i)
        if ((mask >> i) & 1U) subset.push_back(values[i]);
      if (std::binary_search(indexed.keys.begin(), indexed.keys.end(), packedSet(subset))) return false;
    }
    return true;
  }

  // Indexes the options of r of up to `resistors` resistor and `capacitors` capacitor values;
  // false when the deadline came first. It reads and writes r's index alone, so the requirements
  // are indexed each in a thread.
  bool indexUpTo(std::size_t r, std::size_t resistors, std::size_t capacitors) {
    IndexedRequirement& indexed = requirements_[r];
    const std::vector<ValueOption>& options = problem_.options[r];
    const auto fits = [&](std::uint32_t o) {
      return options[o].values.size() - resistorValues(options[o].values) <= capacitors;
    };
    std::vector<std::uint32_t> deferred;
    for (const std::uint32_t o : indexed.deferred) {
      if (fits(o))
        add(indexed, options[o], o);
      else
        deferred.push_back(o);
    }
    indexed.deferred = std::move(deferred);
    for (; indexed.taken < indexed.bySize.size(); ++indexed.taken) {
      if (indexed.taken % 4096 == 4095 && deadline_.passed()) return false;
      const std::uint32_t o = indexed.bySize[indexed.taken];
      if (resistorValues(options[o].values) > resistors) return true;
      if (fits(o))
        add(indexed, options[o], o);
      else
        indexed.deferred.push_back(o);
    }
    return true;
  }

  void add(IndexedRequirement& indexed, const ValueOption& option, std::uint32_t o) {
    if (!isMinimal(indexed, option)) return;
    const OptionValues& values = option.values;
    if (values.size() > kIndexedSize) {
      indexed.largeOptions.push_back(o);
      return;
    }
    for (std::size_t skip = 0; skip < values.size(); ++skip) {
      ValueId rest[kIndexedSize - 1];
      std::size_t count = 0;
      for (std::size_t i = 0; i < values.size(); ++i)
        if (i != skip) rest[count++] = values[i];
      const auto [at, added] = indexed.completionAt.try_emplace(packed(rest, count), indexed.bits.size());
      if (added) indexed.bits.resize(indexed.bits.size() + words_);
      indexed.bits[at->second + values[skip] / 64] |= Word{1} << (values[skip] % 64);
    }
  }

  Word* completion(std::size_t r, std::size_t depth) {
    return &completions_[(depth * problem_.options.size() + r) * words_];
  }

  void orCompletion(std::size_t r, std::size_t depth, std::uint64_t key) {
    const IndexedRequirement& indexed = requirements_[r];
    const auto at = indexed.completionAt.find(key);
    if (at == indexed.completionAt.end()) return;
    Word* target = completion(r, depth);
    for (std::size_t w = 0; w < words_; ++w) target[w] |= indexed.bits[at->second + w];
  }

  // Whether a large option of r lies inside chosen_ (plus x when `withX`).
  bool metByLarge(std::size_t r, ValueId x, bool withX) const {
    for (const std::size_t o : requirements_[r].largeOptions) {
      const OptionValues& values = problem_.options[r][o].values;
      if (std::all_of(values.begin(), values.end(), [&](ValueId v) {
            return (withX && v == x) || std::binary_search(chosen_.begin(), chosen_.end(), v);
          }))
        return true;
    }
    return false;
  }

  // The ids the slot at `depth` may take: resistor slots first, each kind ascending.
  std::pair<std::size_t, std::size_t> slotRange(std::size_t depth) const {
    const bool resistor = depth < resistorSlots_;
    std::size_t low = resistor ? 0 : problem_.resistorCount;
    const std::size_t high = resistor ? problem_.resistorCount : valueCount_;
    const bool sameKindBefore = depth > 0 && (depth - 1 < resistorSlots_) == resistor;
    if (sameKindBefore) low = std::max<std::size_t>(low, chosen_.back() + 1U);
    return {low, high};
  }

  bool keepGoing() {
    if (timedOut_) return false;
    if ((++nodes_ & 1023U) == 0 && deadline_.passed()) timedOut_ = true;
    return !timedOut_ && (enumerate_ || !found_);
  }

  void descend(std::size_t depth) {
    const std::size_t requirements = problem_.options.size();
    const auto [low, high] = slotRange(depth);
    if (depth + 1 == slots_) {
      finishLast(depth, low, high);
      return;
    }
    // The kinds of the slots after this one.
    const std::size_t next = depth + 1;
    const bool resistorsLeft = next < resistorSlots_;
    const bool capacitorsLeft = slots_ > std::max(next, resistorSlots_);
    // At the last resistor slot, a requirement of resistors alone that is not yet met must be met
    // by this slot's value: one AND of their completions gives every value worth trying.
    const bool lastResistor = depth < resistorSlots_ && !resistorsLeft;
    std::vector<Word>& worth = worth_[depth];
    worth.assign(words_, ~Word{0});
    for (std::size_t r = 0; lastResistor && r < requirements; ++r) {
      const IndexedRequirement& indexed = requirements_[r];
      if (met_[depth * requirements + r] || problem_.askedOf(r) || indexed.usesCapacitors ||
          !indexed.largeOptions.empty())
        continue;
      const Word* bits = completion(r, depth);
      for (std::size_t w = 0; w < words_; ++w) worth[w] &= bits[w];
    }
    for (std::size_t x = low; x < high; ++x) {
      if (!((worth[x / 64] >> (x % 64)) & 1U)) continue;
      if (!keepGoing()) break;
      const auto id = static_cast<ValueId>(x);
      bool open = true;  // every requirement not yet met can still be
      for (std::size_t r = 0; r < requirements && open; ++r) {
        // A checked requirement is asked at the last slot alone, where the others leave few values.
        if (problem_.askedOf(r)) continue;
        const Word* before = completion(r, depth);
        const bool met = met_[depth * requirements + r] != 0 || ((before[x / 64] >> (x % 64)) & 1U) ||
                         metByLarge(r, id, true);
        met_[next * requirements + r] = met;
        // A met requirement needs its completions no more.
        if (met) continue;
        const IndexedRequirement& indexed = requirements_[r];
        open = (indexed.usesResistors && resistorsLeft) || (indexed.usesCapacitors && capacitorsLeft);
        Word* after = completion(r, next);
        std::copy(before, before + words_, after);
        // T + x for the subsets T of chosen_ of at most kIndexedSize - 2 values.
        ValueId t[kIndexedSize - 1];
        orSubsetsWith(r, next, id, t, 0, 0);
      }
      if (!open) continue;
      chosen_.push_back(id);
      descend(next);
      chosen_.pop_back();
    }
  }

  // Ors into completion(r, depth) the completions of every T + x, T the subsets of chosen_ from
  // index `from` on, extending t[0..size).
  void orSubsetsWith(std::size_t r, std::size_t depth, ValueId x, ValueId* t, std::size_t size,
                     std::size_t from) {
    t[size] = x;
    orCompletion(r, depth, packed(t, size + 1));
    if (size + 2 >= kIndexedSize) return;
    for (std::size_t i = from; i < chosen_.size(); ++i) {
      t[size] = chosen_[i];
      orSubsetsWith(r, depth, x, t, size + 1, i + 1);
    }
  }

  // The last slot: one AND of the completions of the requirements not yet met.
  void finishLast(std::size_t depth, std::size_t low, std::size_t high) {
    if (!keepGoing() || low >= high) return;
    const std::size_t requirements = problem_.options.size();
    std::vector<Word> last(words_, ~Word{0});
    std::vector<const CheckedRequirement*> checks;
    for (std::size_t r = 0; r < requirements; ++r) {
      if (met_[depth * requirements + r]) continue;
      if (const CheckedRequirement* check = problem_.askedOf(r)) {
        checks.push_back(check);
        continue;
      }
      const Word* bits = completion(r, depth);
      if (requirements_[r].largeOptions.empty()) {
        for (std::size_t w = 0; w < words_; ++w) last[w] &= bits[w];
        continue;
      }
      std::vector<Word> withLarge(bits, bits + words_);
      for (std::size_t x = low; x < high; ++x) {
        if (metByLarge(r, static_cast<ValueId>(x), true)) withLarge[x / 64] |= Word{1} << (x % 64);
      }
      for (std::size_t w = 0; w < words_; ++w) last[w] &= withLarge[w];
    }
    for (std::size_t x = low; x < high; ++x) {
      if (!((last[x / 64] >> (x % 64)) & 1U)) continue;
      chosen_.push_back(static_cast<ValueId>(x));
      if (std::all_of(checks.begin(), checks.end(), [&](const CheckedRequirement* check) {
            return check->holds(chosen_, capacitorsFree_);
          })) {
        found_ = true;
        visit_(chosen_);
      }
      chosen_.pop_back();
      if (found_ && !enumerate_) return;
    }
  }

  const ValueSetProblem& problem_;
  bool capacitorsFree_ = false;
  const Deadline& deadline_;
  std::size_t valueCount_;
  std::size_t words_;  // one spare word, so an id of valueCount_ - 1 never reads past
  std::vector<IndexedRequirement> requirements_;
  std::size_t slots_ = 0;
  std::size_t resistorSlots_ = 0;
  bool enumerate_ = false;
  bool found_ = false;
  bool timedOut_ = false;
  std::uint64_t nodes_ = 0;
  std::vector<ValueId> chosen_;
  std::vector<Word> completions_;         // per depth and requirement, the completions of chosen_[0..depth)
  std::vector<char> met_;                 // per depth and requirement
  std::vector<std::vector<Word>> worth_;  // per depth, the values its slot may take
  std::function<void(const std::vector<ValueId>&)> visit_;
};

// The problem with capacitors free: what the fewest resistor values depend on alone.
ValueSetProblem withoutCapacitors(const ValueSetProblem& problem) {
  ValueSetProblem resistorsOnly{problem.resistorCount, 0, {}, problem.checked, problem.optionsUpTo,
                                problem.setsOnly};
  for (const std::vector<ValueOption>& options : problem.options) {
    std::vector<ValueOption> projected = options;
    for (ValueOption& option : projected) {
      option.values.erase(std::remove_if(option.values.begin(), option.values.end(),
                                         [&](ValueId v) { return v >= problem.resistorCount; }),
                          option.values.end());
    }
    resistorsOnly.options.push_back(bestPerValueSet(std::move(projected)));
  }
  return resistorsOnly;
}

auto boardKey(const ValueSetBoard& board) {
  return std::tie(board.resistorValues, board.capacitorValues, board.parts, board.errorSum, board.values);
}

// Keeps the best `limit` boards, best first.
void keepBest(std::vector<ValueSetBoard>& boards, ValueSetBoard board, std::size_t limit) {
  const auto at = std::upper_bound(boards.begin(), boards.end(), board,
                                   [](const auto& a, const auto& b) { return boardKey(a) < boardKey(b); });
  if (static_cast<std::size_t>(at - boards.begin()) >= limit) return;
  boards.insert(at, std::move(board));
  if (boards.size() > limit) boards.pop_back();
}

// A board found greedily: each requirement in turn takes the option that adds the fewest values.
std::vector<ValueId> greedyValues(const ValueSetProblem& problem) {
  std::vector<ValueId> chosen;
  for (std::size_t r = 0; r < problem.options.size(); ++r) {
    const CheckedRequirement* check = problem.checkOf(r);
    const std::optional<ValueOption> any = check ? std::optional(check->anyWay()) : std::nullopt;
    const std::span<const ValueOption> options = check ? std::span(&*any, 1) : std::span(problem.options[r]);
    const ValueOption* best = nullptr;
    std::size_t bestAdded = SIZE_MAX;
    for (const ValueOption& option : options) {
      const auto added =
          static_cast<std::size_t>(std::count_if(option.values.begin(), option.values.end(), [&](ValueId v) {
            return !std::binary_search(chosen.begin(), chosen.end(), v);
          }));
      if (added < bestAdded) {
        best = &option;
        bestAdded = added;
      }
    }
    assert(best);
    for (const ValueId v : best->values) {
      const auto at = std::lower_bound(chosen.begin(), chosen.end(), v);
      if (at == chosen.end() || *at != v) chosen.insert(at, v);
    }
  }
  return chosen;
}

// The most costed resistor values that one requirement needs alone: every option of it has as
// many, and every option left out more than problem.optionsUpTo. A bound on the resistor values,
// as the program takes it, and so on all values.
std::size_t resistorValuesNeededAlone(const ValueSetProblem& problem) {
  std::size_t most = 0;
  for (const std::vector<ValueOption>& options : problem.options) {
    if (options.empty()) continue;  // a checked requirement tells its capacitor values alone
    std::size_t least = problem.optionsUpTo ? *problem.optionsUpTo + 1 : SIZE_MAX;
    for (const ValueOption& option : options)
      least = std::min(least, resistorValuesOf(option.values, problem.resistorCount));
    most = std::max(most, least);
  }
  return most;
}

// C(n, k) as a double, for estimates.
double choose(std::size_t n, std::size_t k) {
  if (k > n) return 0;
  double result = 1;
  for (std::size_t i = 0; i < k; ++i)
    result = result * static_cast<double>(n - i) / static_cast<double>(i + 1);
  return result;
}

}  // namespace

std::vector<ValueOption> bestPerValueSet(std::vector<ValueOption> options) {
  if (std::all_of(options.begin(), options.end(), isPackable)) {
    std::vector<KeyedOption> keyed;
    keyed.reserve(options.size());
    for (const ValueOption& option : options) keyed.push_back({packedSet(option.values), &option});
    std::vector<ValueOption> best;
    appendBestOfEachSet(keyed, best);
    return best;
  }
  std::sort(options.begin(), options.end(), [&](const ValueOption& a, const ValueOption& b) {
    return a.values != b.values ? a.values < b.values : betterWay(a, b);
  });
  options.erase(std::unique(options.begin(), options.end(),
                            [](const ValueOption& a, const ValueOption& b) { return a.values == b.values; }),
                options.end());
  return options;
}

std::vector<ValueOption> bestPerValueSet(std::vector<std::vector<ValueOption>> runs, int threads) {
  assert(threads >= 1);
  const bool packable = std::all_of(runs.begin(), runs.end(), [](const std::vector<ValueOption>& run) {
    return std::all_of(run.begin(), run.end(), isPackable);
  });
  if (!packable || threads == 1) {
    std::vector<ValueOption> all;
    for (const std::vector<ValueOption>& run : runs) all.insert(all.end(), run.begin(), run.end());
    return bestPerValueSet(std::move(all));
  }
  // Splitting sets from a sample of every run, evenly spaced in each.
  constexpr std::size_t kSamplesPerRun = 32;
  std::vector<std::uint64_t> samples;
  for (const std::vector<ValueOption>& run : runs) {
    const std::size_t step = std::max<std::size_t>(1, run.size() / kSamplesPerRun);
    for (std::size_t i = step / 2; i < run.size(); i += step) samples.push_back(packedSet(run[i].values));
  }
  std::sort(samples.begin(), samples.end());
  const auto ranges = static_cast<std::size_t>(threads) * 4;
  std::vector<std::uint64_t> splits{0};  // range k is [splits[k], splits[k + 1])
  for (std::size_t k = 1; k < ranges; ++k)
    splits.push_back(samples.empty() ? UINT64_MAX : samples[samples.size() * k / ranges]);
  splits.push_back(UINT64_MAX);  // above every key: ids stay below 4095 in 12 bits each
  // Each option's set as a key, in the part of its run for the key's range.
  std::vector<std::vector<std::vector<KeyedOption>>> parts(runs.size(),
                                                           std::vector<std::vector<KeyedOption>>(ranges));
  forEachInThreads(threads, runs.size(), [&](std::size_t r) {
    for (const ValueOption& option : runs[r]) {
      const std::uint64_t key = packedSet(option.values);
      const auto k =
          static_cast<std::size_t>(std::upper_bound(splits.begin(), splits.end(), key) - splits.begin()) - 1;
      parts[r][k].push_back({key, &option});
    }
  });
  // Each range sorted by set, the best of each set kept.
  std::vector<std::vector<ValueOption>> ranged(ranges);
  // The runs' parts of a range in the order of the runs: the options in the order the single
  // thread's list holds them, so that the same one of two equally good options is kept.
  forEachInThreads(threads, ranges, [&](std::size_t k) {
    std::vector<KeyedOption> inside;
    for (const std::vector<std::vector<KeyedOption>>& part : parts)
      inside.insert(inside.end(), part[k].begin(), part[k].end());
    appendBestOfEachSet(inside, ranged[k]);
  });
  std::size_t total = 0;
  for (const std::vector<ValueOption>& range : ranged) total += range.size();
  std::vector<ValueOption> best;
  best.reserve(total);
  for (const std::vector<ValueOption>& range : ranged) best.insert(best.end(), range.begin(), range.end());
  return best;
}

bool boardOf(const ValueSetProblem& problem, const std::vector<ValueId>& values, ValueSetBoard& board) {
  board = ValueSetBoard{values, {}, 0, 0, 0, 0};
  for (const ValueId v : values) ++(v < problem.resistorCount ? board.resistorValues : board.capacitorValues);
  // The options inside the set, found by its subsets while there are few, else by a scan.
  const bool bySubsets = values.size() <= 12;
  for (std::size_t r = 0; r < problem.options.size(); ++r) {
    if (const CheckedRequirement* check = problem.checkOf(r)) {
      std::optional<ValueOption> way = check->best(values);
      if (!way) return false;
      board.parts += way->parts;
      board.errorSum += way->worstError;
      board.ways.push_back(std::move(*way));
      continue;
    }
    const std::vector<ValueOption>& options = problem.options[r];
    const ValueOption* best = nullptr;
    const auto consider = [&](const ValueOption& option) {
      if (!best || betterWay(option, *best)) best = &option;
    };
    if (bySubsets) {
      // The options are sorted by their value sets, one per set.
      // No option holds more than OptionValues::kCapacity values.
      for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << values.size()); ++mask) {
        if (std::popcount(mask) > static_cast<int>(OptionValues::kCapacity)) continue;
        OptionValues subset;
        for (std::size_t bit = 0; bit < values.size(); ++bit)
          if ((mask >> bit) & 1U) subset.push_back(values[bit]);
        const auto at =
            std::lower_bound(options.begin(), options.end(), subset,
                             [](const ValueOption& o, const OptionValues& v) { return o.values < v; });
        if (at != options.end() && at->values == subset) consider(*at);
      }
    } else {
      for (const ValueOption& option : options) {
        if (std::includes(values.begin(), values.end(), option.values.begin(), option.values.end()))
          consider(option);
      }
    }
    if (!best) return false;
    board.parts += best->parts;
    board.errorSum += best->worstError;
    board.ways.push_back(*best);
  }
  return true;
}

ValueSetOutcome solveValueSets(const ValueSetProblem& problem, const ValueSetLimits& limits,
                               const Deadline& deadline, bool& stoppedForWork) {
  assert(limits.alternatives >= 1);
  stoppedForWork = false;
  ValueSetOutcome outcome;
  const auto unproven = [&](int lowerBound) {
    ValueSetBoard board;
    [[maybe_unused]] const bool complete = boardOf(problem, greedyValues(problem), board);
    assert(complete);
    // The ways chosen inside the greedy set may leave some of its values unused.
    std::vector<ValueId> used;
    for (const ValueOption& way : board.ways) used.insert(used.end(), way.values.begin(), way.values.end());
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    [[maybe_unused]] const bool still = boardOf(problem, used, board);
    assert(still);
    outcome.boards = {board};
    outcome.proven = false;
    outcome.valueLowerBound = lowerBound;
    return outcome;
  };
  const auto tooMuchWork = [&](std::size_t values, std::size_t slots) {
    return limits.maxLevelWork > 0 && slots > 0 &&
           choose(values, slots - 1) * static_cast<double>(problem.options.size()) > limits.maxLevelWork;
  };

  // Ids are packed in kIdBits; a board of more values is the integer program's.
  if (problem.resistorCount + problem.capacitorCount > kMaxSearchValues) {
    stoppedForWork = true;
    return unproven(static_cast<int>(resistorValuesNeededAlone(problem)));
  }
  // The fewest resistor values, capacitors free (options without capacitors are their own
  // projection; checked requirements are told).
  const bool capacitorOptions =
      std::any_of(problem.options.begin(), problem.options.end(), [&](const auto& options) {
        return std::any_of(options.begin(), options.end(), [&](const ValueOption& option) {
          return !option.values.empty() && option.values.back() >= problem.resistorCount;
        });
      });
  const std::optional<ValueSetProblem> projected =
      capacitorOptions ? std::optional(withoutCapacitors(problem)) : std::nullopt;
  std::size_t resistorSlots = 0;
  Search search(problem, deadline);
  {
    std::optional<Search> ownProjection;
    if (projected) ownProjection.emplace(*projected, deadline);
    Search& resistorSearch = ownProjection ? *ownProjection : search;
    const bool capacitorsFree = problem.capacitorCount > 0;
    while (!resistorSearch.runLevel(resistorSlots, 0, capacitorsFree, false,
                                    [](const std::vector<ValueId>&) {})) {
      if (resistorSearch.timedOut()) return unproven(static_cast<int>(resistorSlots));
      ++resistorSlots;
      if (resistorSlots > problem.resistorCount) return unproven(static_cast<int>(resistorSlots));
      if (problem.optionsUpTo && resistorSlots > *problem.optionsUpTo) {
        outcome.needsEveryOption = true;
        return unproven(static_cast<int>(resistorSlots));
      }
      if (tooMuchWork(problem.resistorCount, resistorSlots)) {
        stoppedForWork = true;
        return unproven(static_cast<int>(resistorSlots));
      }
    }
    if (resistorSearch.timedOut()) return unproven(static_cast<int>(resistorSlots));
  }
  // Then the fewest capacitor values with that many resistor values, every such board visited, from
  // the most that one requirement needs alone.
  std::size_t leastCapacitors = 0;
  for (std::size_t r = 0; r < problem.options.size(); ++r) {
    std::size_t least = SIZE_MAX;
    if (const CheckedRequirement* check = problem.checkOf(r)) least = check->leastCapacitorValues();
    for (const ValueOption& option : problem.options[r])
      least = std::min(least, option.values.size() - resistorValuesOf(option.values, problem.resistorCount));
    if (least != SIZE_MAX) leastCapacitors = std::max(leastCapacitors, least);
  }
  for (std::size_t capacitorSlots = leastCapacitors; capacitorSlots <= problem.capacitorCount;
       ++capacitorSlots) {
    const int lowerBound = static_cast<int>(resistorSlots + capacitorSlots);
    const bool found =
        search.runLevel(resistorSlots, capacitorSlots, false, true, [&](const std::vector<ValueId>& values) {
          ValueSetBoard board;
          if (boardOf(problem, values, board))
            keepBest(outcome.boards, std::move(board), limits.alternatives);
        });
    if (search.timedOut()) {
      if (outcome.boards.empty()) return unproven(lowerBound);
      outcome.boards.resize(1);
      outcome.valueLowerBound = lowerBound;
      return outcome;
    }
    if (found) {
      outcome.proven = true;
      outcome.valueLowerBound = lowerBound;
      return outcome;
    }
  }
  return unproven(static_cast<int>(resistorSlots));
}

}  // namespace compcalc
