#include "divider_search.hpp"

#include "arithmetic.hpp"
#include "io_failure.hpp"
#include "number_output.hpp"

namespace rc {

namespace {

// Power in the most stressed resistor: a parallel network sees `voltage` across each resistor,
// a series network (or a single resistor) carries `current` through each.
float stressPower(const DividerNetwork& network, Extended voltage, float current) {
  if (network.kind == NetworkKind::kParallel) return toSingle(voltage * voltage / network.stressOhms);
  return toSingle(Extended{current} * current * network.stressOhms);
}

}  // namespace

bool evaluateDividerPair(const DividerNetwork& upper, const DividerNetwork& lower,
                         const DividerRequest& request, DividerPairValues& values) {
  const Extended vin = request.inputVoltage;
  const Extended vout = request.outputVoltage;
  const Extended ru = upper.valueOhms;
  const Extended rl = lower.valueOhms;

  values.vo = toSingle(vin * rl / (rl + ru));
  // The load hangs across the lower network; it is entered in kilohms.
  values.lowerLoadedOhms = toSingle(1.0L / (1.0L / rl + 1.0L / (Extended{request.loadKiloOhms} * 1000.0L)));
  values.voLoad = toSingle(vin * values.lowerLoadedOhms / (Extended{values.lowerLoadedOhms} + ru));
  values.internalResistance = toSingle(1.0L / (1.0L / rl + 1.0L / ru));
  values.dividerCurrent = toSingle(vin / (rl + ru));
  values.lowerPower = stressPower(lower, values.vo, values.dividerCurrent);
  values.upperPower = stressPower(upper, vin - values.vo, values.dividerCurrent);

  const Extended maxPower = request.maxPowerWatts;
  const Extended accuracy = request.accuracy;
  const bool upperPowerFits = values.upperPower < maxPower;
  const bool lowerPowerFits = values.lowerPower < maxPower;
  const bool loadedNotTooLow = evaluated((values.voLoad - vout) / vout) >= -1.0L * accuracy;
  const bool unloadedNotTooHigh = evaluated((values.vo - vout) / vout) <= accuracy;
  return upperPowerFits & lowerPowerFits & loadedNotTooLow & unloadedNotTooHigh;
}

void writeDividerResult(TextChannel& channel, const DividerNetwork& upper, const DividerNetwork& lower,
                        const DividerPairValues& values) {
  writeText(channel, "UpperR");
  writeText(channel, upper.label.view());
  writeText(channel, " LowerR");
  writeText(channel, lower.label.view());
  writeText(channel, " Vo=");
  writeFixed(channel, values.vo, 2, 3);
  writeText(channel, "V  Voload=");
  writeFixed(channel, values.voLoad, 2, 3);
  writeText(channel, "V  Id=");
  writeFixed(channel, Extended{values.dividerCurrent} * 1000.0L, 4, 2);
  writeText(channel, " Ri:");
  writeFixed(channel, values.internalResistance, 2, 3);
  writeLineEnd(channel);
}

void searchDividerPairs(const DividerNetworkList& candidates, const DividerRequest& request,
                        TextChannel& report, ResultPager& pager) {
  reset(pager);
  DividerPairValues values;
  for (std::int16_t u = 0; u < candidates.count; ++u) {
    const DividerNetwork& upper = candidates.entries[static_cast<std::size_t>(u)];
    for (std::int16_t l = 0; l < candidates.count; ++l) {
      const DividerNetwork& lower = candidates.entries[static_cast<std::size_t>(l)];
      if (!evaluateDividerPair(upper, lower, request, values)) continue;
      writeDividerResult(consoleOut, upper, lower, values);
      checkIo();
      writeDividerResult(report, upper, lower, values);
      checkIo();
      countResultLine(pager);
    }
  }
}

}  // namespace rc
