// The timing search: every resistor/capacitor pair against the wanted time of one half of the signal.
#pragma once

#include "arithmetic.hpp"
#include "result_pager.hpp"
#include "text_channel.hpp"
#include "text_line.hpp"
#include "timing_network.hpp"

namespace rc {

// 0.41 as the extended value nearest to it: the RC time of the oscillator is 0.41 * R * C.
inline constexpr Extended kRcTimeFactor = 0.41L;

// The half of the rectangular signal that a search serves: T1 at logic 1, T0 at logic 0.
enum class SignalHalf : std::uint8_t { kHigh, kLow };

struct TimingSearch {
  SignalHalf half;
  float targetMs;  // the wanted time
  float accuracy;  // full width of the accepted relative band
};

// The stored RC time of a pair in milliseconds (kilohms times nanofarads is microseconds).
inline float candidateMs(const TimingNetwork& resistor, const TimingNetwork& capacitor) {
  return toSingle(kRcTimeFactor * resistor.value * capacitor.value / 1000.0L);
}

// Whether the pair's relative error from the target is at most half the accuracy.
inline bool meetsTarget(float candidate, const TimingSearch& search) {
  const Extended target = search.targetMs;
  const Extended relativeError = throughCompilerBarrier((candidate - target) / target);
  return Extended{search.accuracy} / 2.0L >= (relativeError < 0 ? -relativeError : relativeError);
}

// The result line of an accepted pair.
TextLine composeTimingResult(SignalHalf half, const TimingNetwork& resistor, const TimingNetwork& capacitor,
                             float candidate);

// Reports every accepted pair, resistor major, on the console and then in `report`.
void searchTimingPairs(const TimingSearch& search, const TimingNetworkList& resistors,
                       const TimingNetworkList& capacitors, TextChannel& report, ResultPager& pager);

}  // namespace rc
