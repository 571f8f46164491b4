// The divider search: every ordered upper/lower pair of candidates against the request.
#pragma once

#include "arithmetic.hpp"
#include "divider_network.hpp"
#include "result_pager.hpp"
#include "text_channel.hpp"
#include "text_line.hpp"

namespace rc {

struct DividerRequest {
  float inputVoltage = 0;
  float outputVoltage = 0;
  float accuracy = 0;      // allowed deviation as a fraction of outputVoltage
  float loadKiloOhms = 0;  // across the lower network
  float maxPowerWatts = 0;
};

// The stored values of one pair; each was rounded to a single where it was assigned.
struct DividerPairValues {
  float vo = 0;
  float lowerLoadedOhms = 0;
  float voLoad = 0;
  float internalResistance = 0;
  float dividerCurrent = 0;
  float lowerPower = 0;
  float upperPower = 0;
};

// The accuracy window, tested on the stored output voltages: the unloaded output at most the
// accuracy above the wanted voltage, the loaded output at most the accuracy below it.
inline bool unloadedWithinWindow(float vo, const DividerRequest& request) {
  const Extended vout = request.outputVoltage;
  return throughCompilerBarrier((vo - vout) / vout) <= Extended{request.accuracy};
}
inline bool loadedWithinWindow(float voLoad, const DividerRequest& request) {
  const Extended vout = request.outputVoltage;
  return throughCompilerBarrier((voLoad - vout) / vout) >= -1.0L * request.accuracy;
}

// The lower network in parallel with the load, which is entered in kilohms.
inline float lowerLoadedOhms(float lowerOhms, float loadKiloOhms) {
  return toSingle(1.0L / (1.0L / lowerOhms + 1.0L / (Extended{loadKiloOhms} * 1000.0L)));
}

// The stored output voltage without the load: Vin RL / (RL + RU).
inline float unloadedOutputVoltage(float inputVoltage, float upperOhms, float lowerOhms) {
  const Extended rl = lowerOhms;
  return toSingle(Extended{inputVoltage} * rl / (rl + upperOhms));
}

// The stored output voltage with the load, from the lower network in parallel with the load.
inline float loadedOutputVoltage(float inputVoltage, float upperOhms, float lowerWithLoadOhms) {
  const Extended rll = lowerWithLoadOhms;
  return toSingle(Extended{inputVoltage} * rll / (rll + upperOhms));
}

// Works out the seven values of a pair and returns whether all four acceptance conditions hold.
// Every condition is evaluated, so a pair stops the run wherever one of its operations must.
bool evaluateDividerPair(const DividerNetwork& upper, const DividerNetwork& lower,
                         const DividerRequest& request, DividerPairValues& values);

// The result line of an accepted pair.
TextLine composeDividerResult(const DividerNetwork& upper, const DividerNetwork& lower,
                              const DividerPairValues& values);

// Reports every accepted pair on the console and then in `report`, upper network major.
void searchDividerPairs(const DividerNetworkList& candidates, const DividerRequest& request,
                        TextChannel& report, ResultPager& pager);

}  // namespace rc
