// The width of the terminal a report is shown on, so that its table does not wrap there.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>

namespace compcalc {

// terminalColumns - the columns of the terminal `out` writes to: TIOCGWINSZ's width, else $COLUMNS
// (a terminal that reports no size, such as a serial line). None when `out` is not the standard
// output or the standard output is not a terminal: a pipe or a file gets the page width, so that
// what a script reads does not depend on where it was started.
std::optional<std::size_t> terminalColumns(const std::ostream& out);

}  // namespace compcalc
