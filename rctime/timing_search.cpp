#include "timing_search.hpp"

#include "io_failure.hpp"
#include "number_output.hpp"

namespace rc {

void writeTimingResult(TextChannel& channel, SignalHalf half, const TimingNetwork& resistor,
                       const TimingNetwork& capacitor, float candidate) {
  writeText(channel, half == SignalHalf::kHigh ? "Log1 Best: C" : "Log0 Best: C");
  writeText(channel, capacitor.label.view());
  writeText(channel, " R");
  writeText(channel, resistor.label.view());
  writeText(channel, half == SignalHalf::kHigh ? " T1:" : " T0:");
  writeFixed(channel, 1000.0L * candidate, 3, 2);
  writeLineEnd(channel);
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
      writeTimingResult(consoleOut, search.half, resistor, capacitor, candidate);
      checkIo();
      writeTimingResult(report, search.half, resistor, capacitor, candidate);
      checkIo();
      countResultLine(pager);
    }
  }
}

}  // namespace rc
