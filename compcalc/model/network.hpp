// Networks of one to three parts, every series-parallel shape, one network per distinct value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/model/parts_set.hpp"

namespace compcalc {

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
int partCount(NetworkShape shape);

struct Network {
  double value = 0;                     // ohms or farads
  std::array<std::uint16_t, 3> part{};  // indices into NetworkList::partValues; unused ones 0
  NetworkShape shape = NetworkShape::single;
};

// Every network of a parts set, ascending by value, one per value.
struct NetworkList {
  ComponentKind kind = ComponentKind::resistor;
  std::vector<double> partValues;  // the parts set's values
  std::vector<Network> networks;
};

// The memory the networks of one search may take: checked before any list is built.
inline constexpr std::uint64_t kNetworkMemoryBudget = std::uint64_t{256} << 20;

// What one enumerated network costs at the most: its place in the list and, while the list is
// sorted, a place in its bucket's scratch and a bucket count; the search's own array of values
// (8 bytes a network) comes after the scratch is freed.
inline constexpr std::uint64_t kPeakBytesPerNetwork = 2 * sizeof(Network) + sizeof(std::uint32_t);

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

// buildNetworks - all networks of up to set.maxParts parts, the set within the budget (else
// std::length_error). Values equal to 1e-12 relative (4k7+4k7 and 9k4 if stocked, or 1k+1k and 2k)
// are one network: the one with fewer parts, then the earlier shape in NetworkShape's order, then
// the smaller part indices.
NetworkList buildNetworks(const PartsSet& set);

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
