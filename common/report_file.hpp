// The creation of a report file, the one step of a run whose failure has a message of its own.
#pragma once

#include <string_view>

#include "text_channel.hpp"

namespace rc {

// Creates the report `name` on `report`; when that fails, the run ends with "can't create ouput
// file" and exit status 1, and nothing else is written.
void createReportOrStop(TextChannel& report, std::string_view name);

}  // namespace rc
