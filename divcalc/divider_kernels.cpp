#include "divider_kernels.hpp"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <optional>

#include "arithmetic.hpp"

namespace rc {

namespace {

// Entries for which no operation of any pair can stop the run, so that a pair may go
// unevaluated. With resistances in [1, 1e6] ohms no power exceeds Vin^2 * 1e6 (1e36 at most),
// and a positive output voltage keeps the window tests away from a division by zero.
constexpr float kLargestSafeInput = 1e15F;
constexpr float kLargestSafeLoad = 1e18F;
constexpr float kSmallestSafeVoltage = 1e-30F;
// Resistances of the monotonicity argument below: 1 ohm to 2^20 ohms.
constexpr float kSmallestSafeOhms = 1;
constexpr float kLargestSafeOhms = 1e6F;
static_assert(kLargestSafeOhms <= 0x1p20F);

constexpr std::uint32_t kLargestFiniteSingleBits = 0x7F7FFFFF;

// The largest non-negative single for which `passes` holds, when `passes` holds for small values
// and fails from some value on; empty when it fails for 0.
template <typename Predicate>
std::optional<float> largestPassing(Predicate passes) {
  if (!passes(0.0F)) return std::nullopt;
  std::uint32_t low = 0, high = kLargestFiniteSingleBits;  // passes(low) holds
  if (passes(std::bit_cast<float>(high))) return std::bit_cast<float>(high);
  while (high - low > 1) {
    const std::uint32_t middle = low + (high - low) / 2;
    (passes(std::bit_cast<float>(middle)) ? low : high) = middle;
  }
  return std::bit_cast<float>(low);
}

// Candidate indices in ascending order of value, ties in index order. A positive single's bit
// pattern orders as its value does, so one integer sort of (bits, index) keys does it.
void sortByValue(std::span<const DividerNetwork> networks, DividerFastPlan& plan) {
  std::array<std::uint64_t, kDividerLastSlot + 1> keys;
  for (std::size_t index = 0; index < networks.size(); ++index) {
    assert(networks[index].valueOhms > 0);
    keys[index] = std::uint64_t{std::bit_cast<std::uint32_t>(networks[index].valueOhms)} << 16 | index;
  }
  std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(networks.size()));
  for (std::size_t rank = 0; rank < networks.size(); ++rank) {
    const auto index = static_cast<ValueRank>(keys[rank] & 0xFFFF);
    plan.byValue[rank] = index;
    plan.rankOf[index] = static_cast<ValueRank>(rank);
  }
}

}  // namespace

bool planFastDividerSearch(const DividerNetworkList& candidates, const DividerRequest& request,
                           DividerFastPlan& plan) {
  const bool safeEntries = request.inputVoltage >= kSmallestSafeVoltage &&
                           request.inputVoltage <= kLargestSafeInput &&
                           request.outputVoltage >= kSmallestSafeVoltage && request.loadKiloOhms > 0 &&
                           request.loadKiloOhms <= kLargestSafeLoad;
  if (!safeEntries) return false;
  const std::span<const DividerNetwork> networks = candidates.filled();
  for (const DividerNetwork& network : networks) {
    const auto safe = [](float ohms) { return ohms >= kSmallestSafeOhms && ohms <= kLargestSafeOhms; };
    if (!safe(network.valueOhms) || !safe(network.stressOhms)) return false;
  }

  plan = DividerFastPlan{};
  // The voltage window in stored values, found exactly with the search's own tests, which are
  // monotone in the stored value because every rounding is: a stored vo passes exactly when
  // vo <= highestVo, a stored voLoad exactly when voLoad > highestTooLowVoLoad.
  const std::optional<float> highestVo =
      largestPassing([&](float vo) { return unloadedWithinWindow(vo, request); });
  const std::optional<float> highestTooLowVoLoad =
      largestPassing([&](float voLoad) { return !loadedWithinWindow(voLoad, request); });
  if (!highestVo || (highestTooLowVoLoad && *highestTooLowVoLoad == FLT_MAX)) return true;  // no pair passes
  // The next single up: for a non-negative finite single below the largest, its bit pattern plus 1
  // (largestPassing searches from 0, and the largest was handled above).
  assert(!highestTooLowVoLoad || (*highestTooLowVoLoad >= 0 && *highestTooLowVoLoad < FLT_MAX));
  const float lowestVoLoad =
      highestTooLowVoLoad ? std::bit_cast<float>(std::bit_cast<std::uint32_t>(*highestTooLowVoLoad) + 1)
                          : 0.0F;

  sortByValue(networks, plan);
  std::array<float, kDividerLastSlot + 1> valueAtRank, loadedAtRank;
  for (std::size_t rank = 0; rank < networks.size(); ++rank) {
    valueAtRank[rank] = networks[plan.byValue[rank]].valueOhms;
    loadedAtRank[rank] = lowerLoadedOhms(valueAtRank[rank], request.loadKiloOhms);
    assert(rank == 0 || loadedAtRank[rank] >= loadedAtRank[rank - 1]);
  }

  // Why the pairs that pass form one window of ranks per upper network, and why the windows only
  // move up with the upper network's value:
  //
  // For a fixed upper network RU, the stored vo = Vin RL / (RL + RU) and voLoad = Vin RLL / (RLL +
  // RU) never fall as RL rises. RLL = 1 / (1/RL + 1/Rload) never falls, each of its roundings
  // being monotone. In q = Vin R / (R + RU) with R = RL or RLL, the product Vin R of two singles is
  // exact in the extended format, R + RU has at most one rounding (relative error <= 2^-64) and so
  // has the quotient. For singles R1 < R2 (so R2 >= R1 (1 + 2^-24)) the exact quotients differ by
  // the factor 1 + (R2/R1 - 1) RU / (R2 + RU) >= 1 + 2^-24 / (2^20 + 1) > 1 + 2^-45 when RU >= 1
  // and R <= 2^20, far more than the rounding errors (< 2^-62 together), so the extended q rises
  // strictly and the final rounding to a single keeps the order. In the same way both voltages
  // never rise as RU rises for a fixed R: the factor is 1 + (RU2 - RU1) / (R + RU1) > 1 + 2^-45.
  //
  // So with the lower networks in value order, vo <= highestVo holds on a prefix of the ranks and
  // voLoad >= lowestVoLoad on a suffix; with the upper networks in value order as well, both
  // bounds of the window only move up, and one sweep finds every window.
  const float vin = request.inputVoltage;
  std::size_t firstLoadedEnough = 0;  // lowest rank whose voLoad passes
  std::size_t endNotTooHigh = 0;      // one past the highest rank whose vo passes
  for (std::size_t upperRank = 0; upperRank < networks.size(); ++upperRank) {
    const float ru = valueAtRank[upperRank];
    while (endNotTooHigh < networks.size() &&
           unloadedOutputVoltage(vin, ru, valueAtRank[endNotTooHigh]) <= *highestVo)
      ++endNotTooHigh;
    while (firstLoadedEnough < networks.size() &&
           loadedOutputVoltage(vin, ru, loadedAtRank[firstLoadedEnough]) < lowestVoLoad)
      ++firstLoadedEnough;
    LowerWindow& window = plan.windowOf[plan.byValue[upperRank]];
    window.first = static_cast<ValueRank>(firstLoadedEnough);
    window.end = static_cast<ValueRank>(std::max(firstLoadedEnough, endNotTooHigh));
  }
  return true;
}

}  // namespace rc
