#include "divider_kernels.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "arithmetic.hpp"

namespace rc {

namespace {

// Entries that keep every value of every pair far inside the single range. With resistances in
// [1, 1e6] ohms no power exceeds Vin^2 * 1e6 (1e36 at most), and voltages stay normal singles well
// above the denormals, where the relative margin below would not cover a rounding step.
constexpr float kLargestSafeInput = 1e15F;
constexpr float kLargestSafeLoad = 1e18F;
constexpr float kSmallestSafeVoltage = 1e-30F;
// Relative margin of the quick tests. Their double-precision error is below 1e-15 and a stored
// single is within 6e-8 of the extended value it came from.
constexpr double kQuickTestMargin = 1e-6;

constexpr std::uint32_t kLargestFiniteSingleBits = 0x7F7FFFFF;

float singleFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The largest non-negative single for which `passes` holds, when `passes` holds for small values
// and fails from some value on; empty when it fails for 0.
template <typename Predicate>
std::optional<float> largestPassing(Predicate passes) {
  if (!passes(0.0F)) return std::nullopt;
  std::uint32_t low = 0, high = kLargestFiniteSingleBits;  // passes(low) holds
  if (passes(singleFromBits(high))) return singleFromBits(high);
  while (high - low > 1) {
    const std::uint32_t middle = low + (high - low) / 2;
    (passes(singleFromBits(middle)) ? low : high) = middle;
  }
  return singleFromBits(low);
}

}  // namespace

bool planFastDividerSearch(const DividerNetworkList& candidates, const DividerRequest& request,
                           DividerFastPlan& plan) {
  const bool safeEntries = request.inputVoltage >= kSmallestSafeVoltage &&
                           request.inputVoltage <= kLargestSafeInput &&
                           request.outputVoltage >= kSmallestSafeVoltage && request.loadKiloOhms > 0 &&
                           request.loadKiloOhms <= kLargestSafeLoad;
  if (!safeEntries) return false;
  for (const DividerNetwork& network : candidates.filled()) {
    if (!(network.valueOhms >= 1 && network.valueOhms <= 1e6F && network.stressOhms >= 1 &&
          network.stressOhms <= 1e6F))
      return false;
  }

  // The voltage window in stored values, found exactly with the search's own tests.
  const std::optional<float> highestVo =
      largestPassing([&](float vo) { return unloadedWithinWindow(vo, request); });
  const std::optional<float> highestTooLowVoLoad =
      largestPassing([&](float voLoad) { return !loadedWithinWindow(voLoad, request); });
  plan = DividerFastPlan{};
  if (!highestVo || (highestTooLowVoLoad && *highestTooLowVoLoad == FLT_MAX)) {
    plan.acceptsNothing = true;
    return true;
  }
  const float lowestVoLoad = highestTooLowVoLoad ? std::nextafter(*highestTooLowVoLoad, FLT_MAX) : 0.0F;
  if (*highestVo < kSmallestSafeVoltage || (lowestVoLoad != 0 && lowestVoLoad < kSmallestSafeVoltage))
    return false;
  plan.voBound = *highestVo * (1 + kQuickTestMargin);
  plan.voLoadBound = lowestVoLoad * (1 - kQuickTestMargin);

  // What depends on the lower network only.
  const std::span<const DividerNetwork> networks = candidates.filled();
  for (std::size_t index = 0; index < networks.size(); ++index) {
    const float rl = networks[index].valueOhms;
    plan.lowerLoaded[index] = lowerLoadedOhms(rl, request.loadKiloOhms);
    plan.vinTimesLower[index] = static_cast<double>(request.inputVoltage) * rl;
    plan.vinTimesLowerLoaded[index] = static_cast<double>(request.inputVoltage) * plan.lowerLoaded[index];
  }
  return true;
}

}  // namespace rc
