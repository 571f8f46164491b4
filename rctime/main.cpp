// Built twice: TIMING_DUTY_MEANING is kDutyFraction for rctime-duty and kHighLowRatio for rctime-ratio.
#include "run_stop.hpp"
#include "timing_program.hpp"

int main() {
  rc::startUp();
  rc::runTiming(rc::DutyMeaning::TIMING_DUTY_MEANING);
}
