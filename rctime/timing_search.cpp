#include "timing_search.hpp"

#include "io_failure.hpp"
#include "number_output.hpp"

namespace rc {

TextLine composeTimingResult(SignalHalf half, const TimingNetwork& resistor, const TimingNetwork& capacitor,
                             float candidate) {
  TextLine line;
  line.append(half == SignalHalf::kHigh ? "Log1 Best: C" : "Log0 Best: C");
  line.append(capacitor.label.view());
  line.append(" R");
  line.append(resistor.label.view());
  line.append(half == SignalHalf::kHigh ? " T1:" : " T0:");
  line.appendFixed(1000.0L * candidate, 3, 2);  // microseconds, not stored
  return line;
}

void searchTimingPairs(const TimingSearch& search, const TimingNetworkList& resistors,
                       const TimingNetworkList& capacitors, TextChannel& report, ResultPager& pager) {
  reset(pager);
  for (std::int16_t r = 0; r < resistors.count; ++r) {
    const TimingNetwork& resistor = resistors.entries[static_cast<std::size_t>(r)];
    for (std::int16_t c = 0; c < capacitors.count; ++c) {
      const TimingNetwork& capacitor = capacitors.entries[static_cast<std::size_t>(c)];
      const float candidate = candidateMs(resistor, capacitor);
      if (!meetsTarget(candidate, search)) continue;
      const TextLine line = composeTimingResult(search.half, resistor, capacitor, candidate);
      writeLine(consoleOut, line);
      checkIo();
      writeLine(report, line);
      checkIo();
      countResultLine(pager);
    }
  }
}

}  // namespace rc
