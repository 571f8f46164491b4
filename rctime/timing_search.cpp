/*
 * Tests each resistor and capacitor pair against one target time and writes accepted pairs as they
 * are found, without sorting them or choosing a single best one.
 */
#include "timing_search.hpp"

#include "result_output.hpp"

namespace rc {

TextLine composeTimingResult(SignalHalf half, const TimingNetwork& resistor, const TimingNetwork& capacitor,
                             float candidate) {
  TextLine line;
  line.append(half == SignalHalf::kHigh ? "Log1 Best: C" : "Log0 Best: C");
  line.append(capacitor.label.view());
  line.append(" R");
  line.append(resistor.label.view());
  line.append(half == SignalHalf::kHigh ? " T1:" : " T0:");
  // 22k with 15n gives 0.41 * 22 * 15 / 1000 = 0.1353 milliseconds, which becomes 135.3 here.
  line.appendFixed(1000.0L * candidate, 3, 2);  // microseconds, not stored
  return line;
}

void searchTimingPairs(const TimingSearch& search, const TimingNetworkList& resistors,
                       const TimingNetworkList& capacitors, TextChannel& report, ResultPager& pager) {
  // The high and low searches of a run share one pager, so each restarts the count.
  restartPageCount(pager);
  for (const TimingNetwork& resistor : resistors.filled()) {
    for (const TimingNetwork& capacitor : capacitors.filled()) {
      const float candidate = candidateMs(resistor, capacitor);
      if (meetsTarget(candidate, search))
        writeResultLine(composeTimingResult(search.half, resistor, capacitor, candidate), report, pager);
    }
  }
}

}  // namespace rc
