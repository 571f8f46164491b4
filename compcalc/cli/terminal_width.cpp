#include "compcalc/cli/terminal_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace compcalc {

std::optional<std::size_t> terminalColumns(const std::ostream& out) {
  // Reports are written to std::cout or to a file; only the first can be a terminal.
  if (&out != &std::cout || isatty(STDOUT_FILENO) != 1) return std::nullopt;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  if (!columns) return std::nullopt;
  const std::string_view text(columns);
  // A terminal of more than 65535 columns (TIOCGWINSZ's own limit) is not one to believe.
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
    return std::nullopt;
  return value;
}

}  // namespace compcalc
