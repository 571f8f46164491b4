// Networks of one to three parts, every series-parallel shape, one network per distinct value.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "compcalc/model/network_buffer.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc {

class Cutoff;

// How the parts a, b, c connect; "+" is in series, "||" in parallel, whatever the component kind.
enum class NetworkShape : std::uint8_t {
  single,              // a
  series,              // a+b
  parallel,            // a||b
  seriesOfThree,       // a+b+c
  parallelOfThree,     // a||b||c
  parallelThenSeries,  // (a||b)+c
  seriesThenParallel,  // (a+b)||c
};

// partCount - how many parts a network of `shape` holds (1..3).
inline int partCount(NetworkShape shape) {
  return shape == NetworkShape::single ? 1 : shape <= NetworkShape::parallel ? 2 : 3;
}

// One network as the searches and reports read it.
struct Network {
  double value = 0;                     // ohms or farads
  std::array<std::uint16_t, 3> part{};  // indices into NetworkList::partValues(); unused ones 0
  NetworkShape shape = NetworkShape::single;
};

// Every network of a parts set, ascending by value, one per value; read in place by the searches.
//
// Each network is one 8-byte key: the bits of its value with the lowest codeBits() bits replaced
// by its build code, the shape and the part indices, packed so that comparing codes compares the
// constructions as the merge of equal values ranks them (parts, shape, indices). The positive
// doubles order as their bits, so the key gives the value's cell, [floor, ceiling], of relative
// width below 2^(codeBits-52) <= 2^-22; the exact value is worked out again from the parts by the
// same operations that built it, so nothing printed or compared is the truncated one. A walk
// bisects on the ceilings and settles the last cell on exact values (boundOf in sorted_search),
// which gives the index an exact list would.
class NetworkList {
 public:
  NetworkList() = default;

  // ofNetwork - a list of the one network of `shape` over `parts`, in their order.
  static NetworkList ofNetwork(ComponentKind kind, std::vector<double> parts, NetworkShape shape);
  // ofParts - a list of no networks over `parts`: what networkText and networkParts read of the
  // networks of those parts a search keeps apart (a board's every build of a value).
  static NetworkList ofParts(ComponentKind kind, std::vector<double> parts);

  ComponentKind kind() const { return kind_; }
  // partValues - the parts set's values, which the part indices of a network point into.
  const std::vector<double>& partValues() const { return partValues_; }

  std::size_t size() const { return size_; }
  // network - the i-th network, its value exact.
  Network network(std::size_t i) const;
  double value(std::size_t i) const { return valueOf(keys_[i]); }
  // valueFloor, valueCeiling - the cell of value(i), read from the key alone; neither falls as i
  // rises: what a bisection may compare without working out the exact value.
  double valueFloor(std::size_t i) const { return std::bit_cast<double>(keys_[i] & ~codeMask()); }
  double valueCeiling(std::size_t i) const { return std::bit_cast<double>(keys_[i] | codeMask()); }
  int partCount(std::size_t i) const { return partCountOfKey(keys_[i]); }
  // countWithParts - how many networks have `parts` (1..3) parts.
  std::size_t countWithParts(int parts) const;
  // indicesWithParts - the indices, ascending, of the networks with `parts` parts, fewer than the
  // most of the list (the few that a walk in the simple order takes first), as the build found
  // them; null for the most parts and above.
  std::shared_ptr<const std::vector<std::uint32_t>> indicesWithParts(int parts) const {
    return parts >= 1 && parts < slots_ ? fewerParts_[static_cast<std::size_t>(parts - 1)] : nullptr;
  }

  // The networks in order, each decoded as network(i) decodes it.
  class Iterator {
   public:
    using value_type = Network;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const NetworkList* list, std::size_t i) : list_(list), i_(i) {}
    Network operator*() const { return list_->network(i_); }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    const NetworkList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

  // sharesKeysWith - whether both are copies of one built list.
  bool sharesKeysWith(const NetworkList& other) const { return keys_.data() == other.keys_.data(); }

  // codeBits - how many low bits of a key hold the build code.
  int codeBits() const { return 3 + slots_ * indexBits_; }

 private:
  friend class NetworkListBuilder;
  friend class EqualValueMerge;

  NetworkList(ComponentKind kind, std::vector<double> partValues, int maxParts);
  std::uint64_t code(NetworkShape shape, std::size_t i, std::size_t j, std::size_t k) const;
  std::uint64_t codeMask() const { return (std::uint64_t{1} << codeBits()) - 1; }
  Network decode(std::uint64_t key) const;
  int partCountOfKey(std::uint64_t key) const {
    return compcalc::partCount(static_cast<NetworkShape>((key & codeMask()) >> (slots_ * indexBits_)));
  }

  // valueOf - the exact value of a key: networkValue's operations on the same parts, without its
  // branch on the shape (a walk meets the shapes in no order a predictor could learn). Each shape
  // is a first step, a part alone, a+b or a·b/(a+b), then a second one with c: none, +c or the
  // product over the sum; both candidates of each step are worked out and one is kept.
  double valueOf(std::uint64_t key) const {
    const std::uint64_t packed = key & codeMask();
    const std::uint64_t indexMask = (std::uint64_t{1} << indexBits_) - 1;
    const int shift = slots_ * indexBits_;
    const Steps steps = steps_[packed >> shift];
    const double* v = partValues_.data();
    const double a = v[(packed >> (shift - indexBits_)) & indexMask];
    const double b = slots_ >= 2 ? v[(packed >> (shift - 2 * indexBits_)) & indexMask] : a;
    const double c = slots_ >= 3 ? v[packed & indexMask] : a;
    const double sum = a + b;
    const double first = pick(steps.first, a, sum, a * b / sum);
    const double sumWithC = first + c;
    return pick(steps.second, first, sumWithC, first * c / sumWithC);
  }

  // The two steps of a shape, each 0 (the operand alone), 1 (the sum) or 2 (product over sum).
  struct Steps {
    std::uint8_t first;
    std::uint8_t second;
  };
  static double pick(std::uint8_t which, double alone, double sum, double quotient) {
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    // All ones where chosen: a select on the bits, which compiles without a branch.
    const std::uint64_t isSum = -std::uint64_t{which == 1};
    const std::uint64_t isQuotient = -std::uint64_t{which == 2};
    const std::uint64_t isAlone = ~(isSum | isQuotient);
    return std::bit_cast<double>((bits(alone) & isAlone) | (bits(sum) & isSum) |
                                 (bits(quotient) & isQuotient));
  }

  ComponentKind kind_ = ComponentKind::resistor;
  std::vector<double> partValues_;
  int slots_ = 1;                 // part indices per code: the parts set's most parts per network
  int indexBits_ = 1;             // bits per part index
  std::array<Steps, 8> steps_{};  // by shape, for the parts' kind
  KeyBuffer keys_;
  std::size_t size_ = 0;
  // The indices of the networks of 1 and 2 parts, for those fewer than slots_; the rest have slots_.
  std::array<std::shared_ptr<const std::vector<std::uint32_t>>, 2> fewerParts_;
};

// The memory the networks of one search may take: checked before any list is built.
inline constexpr std::uint64_t kNetworkMemoryBudget = std::uint64_t{512} << 20;

// What one enumerated network costs at the most: its key, and its index in the class of one part
// count that a walk in the simple order keeps. The buckets' counts and the scratch of a bucket
// sort are bounded by a cache's size, not by the networks.
inline constexpr std::uint64_t kPeakBytesPerNetwork = sizeof(std::uint64_t) + sizeof(std::uint32_t);

// The most networks the budget holds.
inline constexpr std::uint64_t kNetworkBudgetNetworks = kNetworkMemoryBudget / kPeakBytesPerNetwork;

// networkCount - how many networks of up to `maxParts` parts `valueCount` values make before equal
// values are merged.
double networkCount(std::size_t valueCount, int maxParts);

// The parts sets of one search whose networks would not fit kNetworkMemoryBudget.
struct NetworkBudgetExcess {
  std::size_t largest = 0;  // which of the sets makes the most networks
  double networks = 0;      // how many that one makes
  double bytes = 0;         // what the networks of all the sets would take
};

// networkBudgetExcess - the excess when the networks of `sets` would take more than the budget.
std::optional<NetworkBudgetExcess> networkBudgetExcess(const std::vector<const PartsSet*>& sets);

// requireNetworkBudget - throws std::length_error on an excess: a caller checks the sets first.
void requireNetworkBudget(const std::vector<const PartsSet*>& sets);

// networkValueRange - the smallest and the largest value of the networks of `set`.
ValueRange networkValueRange(const PartsSet& set);

// buildNetworks - all networks of up to set.maxParts parts, the set within the budget (else
// std::length_error), built by up to `threads` threads (the list is the same for any count);
// throws DeadlinePassed once the deadline of `cutoff` (none: no deadline) has passed.
// Values equal to 1e-12 relative (4k7+4k7 and 9k4 if stocked, or 1k+1k and 2k) are one network:
// the one with fewer parts, then the earlier shape in NetworkShape's order, then the smaller part
// indices.
NetworkList buildNetworks(const PartsSet& set, int threads = 1, Cutoff* cutoff = nullptr);

// While one lives, buildNetworks builds each distinct parts set (kind, values, part count) once and
// hands out copies that share its keys: a board's requirements or a formula's variables of one set
// take one list. Outside such a scope nothing is kept between searches. One at a time, from
// any thread; its lists live on in the copies handed out.
class SharedNetworkLists {
 public:
  SharedNetworkLists();
  ~SharedNetworkLists();
  SharedNetworkLists(const SharedNetworkLists&) = delete;
  SharedNetworkLists& operator=(const SharedNetworkLists&) = delete;
};

// sharedOfSet - what `make()` derives from `set` alone (a board's every build of its networks),
// kept like the lists: made once per distinct set and type while a SharedNetworkLists lives, anew
// on each call without one. `make` holds the scope's lock, so it must not build network lists.
template <class T, class Make>
std::shared_ptr<const T> sharedOfSet(const PartsSet& set, const Make& make) {
  return std::static_pointer_cast<const T>(sharedOfSet(
      set, typeid(T), [&]() -> std::shared_ptr<const void> { return std::make_shared<const T>(make()); }));
}
std::shared_ptr<const void> sharedOfSet(const PartsSet& set, const std::type_info& type,
                                        const std::function<std::shared_ptr<const void>()>& make);

// networkValue - the value of `shape` with parts a, b, c: resistors add in series, capacitors in parallel.
double networkValue(ComponentKind kind, NetworkShape shape, double a, double b, double c);

// largestPartPowerPerVoltSquared - the largest dissipation of a single part of a resistor network
// per square volt across the whole network.
double largestPartPowerPerVoltSquared(const NetworkList& list, const Network& network);

// networkParts - the part values of a network, in the order the text names them.
std::vector<double> networkParts(const NetworkList& list, const Network& network);

// networkText - the network in part codes: "4k7", "4k7+1k", "10k||22k", "(10k||22k)+1k", "100n||22n".
std::string networkText(const NetworkList& list, const Network& network);

// sameNetworkValue - whether two network values count as one (1e-12 relative).
bool sameNetworkValue(double a, double b);

}  // namespace compcalc
