// The way every result line of both calculators leaves the program.
#pragma once

#include "result_pager.hpp"
#include "text_channel.hpp"
#include "text_line.hpp"

namespace rc {

// Writes `line` to the console and then to `report`, each with the automatic I/O failure stop,
// and counts it for the pager, which may then wait for Enter. A stop request takes effect only
// once the report has the line, so the report holds every result line the console shows.
void writeResultLine(const TextLine& line, TextChannel& report, ResultPager& pager);

}  // namespace rc
