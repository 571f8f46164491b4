// The end of a complete run, the same for every calculator.
#pragma once

#include <initializer_list>
#include <string_view>

#include "text_channel.hpp"

namespace rc {

// Closes the reports in order, each with the automatic I/O failure stop, writes `message` as the
// last console line and ends with exit status 0, unless that line cannot be written.
[[noreturn]] void completeRun(std::initializer_list<TextChannel*> reports, std::string_view message);

}  // namespace rc
