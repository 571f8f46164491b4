/*
 * Finds the upper and lower network pairs whose divider meets the request and writes one result
 * line for each. The search first tries to plan the fast kernel and otherwise evaluates every
 * pair. Both paths call the same pair evaluation and the same reporting callback, so the choice
 * affects speed, not output.
 */
#include "divider_search.hpp"

#include "arithmetic.hpp"
#include "divider_kernels.hpp"
#include "result_output.hpp"

namespace rc {

namespace {

// Power in the most stressed resistor: a parallel network sees `voltage` across each resistor,
// a series network (or a single resistor) carries `current` through each.
float stressPower(const DividerNetwork& network, Extended voltage, float current) {
  // stressOhms is the smaller resistor here, which gives the larger V²/R.
  if (network.kind == NetworkKind::kParallel) return toSingle(voltage * voltage / network.stressOhms);
  return toSingle(Extended{current} * current * network.stressOhms);
}

}  // namespace

// Fills `values` for rejected pairs too; they mean an accepted pair only when the result is true.
bool evaluateDividerPair(const DividerNetwork& upper, const DividerNetwork& lower,
                         const DividerRequest& request, DividerPairValues& values) {
  const Extended vin = request.inputVoltage;
  const Extended ru = upper.valueOhms;
  const Extended rl = lower.valueOhms;

  // The planner computes its windows with these same three helpers, so a change in the arithmetic
  // must stay in them or the two search paths could differ.
  values.vo = unloadedOutputVoltage(request.inputVoltage, upper.valueOhms, lower.valueOhms);
  values.lowerLoadedOhms = lowerLoadedOhms(lower.valueOhms, request.loadKiloOhms);
  values.voLoad = loadedOutputVoltage(request.inputVoltage, upper.valueOhms, values.lowerLoadedOhms);
  values.internalResistance = toSingle(1.0L / (1.0L / rl + 1.0L / ru));
  // The current without the load; with 10 V over 1k and 1k it is 5 mA, and each resistor takes 25
  // mW.
  values.dividerCurrent = toSingle(vin / (rl + ru));
  values.lowerPower = stressPower(lower, values.vo, values.dividerCurrent);
  // The upper network sees what the lower one leaves of the input voltage.
  values.upperPower = stressPower(upper, vin - values.vo, values.dividerCurrent);

  // All four conditions are evaluated, in this order, so that every stop they can raise is raised.
  const Extended maxPower = request.maxPowerWatts;
  // The limit itself is excluded: a power equal to maxPower rejects the pair.
  const bool upperPowerFits = values.upperPower < maxPower;
  const bool lowerPowerFits = values.lowerPower < maxPower;
  const bool loadedNotTooLow = loadedWithinWindow(values.voLoad, request);
  const bool unloadedNotTooHigh = unloadedWithinWindow(values.vo, request);
  return upperPowerFits & lowerPowerFits & loadedNotTooLow & unloadedNotTooHigh;
}

TextLine composeDividerResult(const DividerNetwork& upper, const DividerNetwork& lower,
                              const DividerPairValues& values) {
  TextLine line;
  line.append("UpperR");
  line.append(upper.label.view());
  line.append(" LowerR");
  line.append(lower.label.view());
  line.append(" Vo=");
  line.appendFixed(values.vo, 2, 3);
  line.append("V  Voload=");
  line.appendFixed(values.voLoad, 2, 3);
  line.append("V  Id=");
  line.appendFixed(Extended{values.dividerCurrent} * 1000.0L, 4, 2);  // milliamperes, not stored
  line.append(" Ri:");
  line.appendFixed(values.internalResistance, 2, 3);
  return line;
}

void searchDividerPairs(const DividerNetworkList& candidates, const DividerRequest& request,
                        TextChannel& report, ResultPager& pager) {
  restartPageCount(pager);
  const std::span<const DividerNetwork> networks = candidates.filled();
  const auto reportPair = [&](std::size_t u, std::size_t l, const DividerPairValues& values) {
    writeResultLine(composeDividerResult(networks[u], networks[l], values), report, pager);
  };
  DividerFastPlan plan;
  // The plan may be used only after a true result. True with empty windows means that no pair
  // passes, and the fast kernel then reports nothing.
  if (planFastDividerSearch(candidates, request, plan))
    forEachAcceptedPairFast(candidates, request, plan, reportPair);
  else
    forEachAcceptedPairStraightforward(candidates, request, reportPair);
}

}  // namespace rc
