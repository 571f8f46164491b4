// The timing calculator's run: entries, candidate lists, listings, the T1 and T0 searches, end.
#pragma once

#include <cstdint>

#include "text_channel.hpp"
#include "timing_network.hpp"

namespace rc {

// How the second entry splits the period; fixed when the program is built.
enum class DutyMeaning : std::uint8_t {
  kDutyFraction,  // rctime-duty: T1 as a fraction of the period
  kHighLowRatio,  // rctime-ratio: T1 / T0
};

struct TimingRequest {
  float frequencyKHz = 0;
  float duty = 0;
  float accuracy = 0;
};

// The wanted times in milliseconds, each computed in extended precision and stored as a single.
float highTimeTargetMs(const TimingRequest& request, DutyMeaning meaning);
float lowTimeTargetMs(const TimingRequest& request, DutyMeaning meaning);

// The base parts: 22, 33, 47 and 100 kilohms; 15, 22 and 33 nanofarads.
void fillTimingBaseLists(TimingNetworkList& resistors, TimingNetworkList& capacitors);

void writeTimingHeader(TextChannel& report, const TimingRequest& request, DutyMeaning meaning);

[[noreturn]] void runTiming(DutyMeaning meaning);

}  // namespace rc
