// The programs' own two failure messages, each ending the run with exit status 1.
#pragma once

namespace rc {

// "too much elemnts/cells": a candidate list would exceed its capacity.
[[noreturn]] void stopOnListOverflow();

// "can't create ouput file": a report file could not be created. The line is written without the
// automatic I/O failure stop.
[[noreturn]] void stopOnReportCreationFailure();

}  // namespace rc
