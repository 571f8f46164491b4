// The programs' own two failure messages, each ending the run with exit status 1.
#pragma once

#include <string_view>

#include "text_channel.hpp"

namespace rc {

// "too much elemnts/cells": a candidate list would exceed its capacity.
[[noreturn]] void stopOnListOverflow();

// Creates the report `name` on `report`; when that fails, the run ends with "can't create ouput
// file", the line written without the automatic I/O failure stop, and nothing else is written.
void createReportOrStop(TextChannel& report, std::string_view name);

}  // namespace rc
