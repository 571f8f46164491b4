/*
 * Both flags start at zero: no request recorded, no wait running.
 */
#include "stop_request.hpp"

namespace rc::detail {

volatile std::sig_atomic_t requestedStopSignal = 0;
volatile std::sig_atomic_t waitingAtStoppingPoint = 0;

}  // namespace rc::detail
