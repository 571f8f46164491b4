// The board file of `compcalc bom`: one requirement a line, `NAME: SUBCOMMAND OPTIONS...`.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

// The most requirements a board may hold, and the most bytes its file may have: a thousand lines
// of a kilobyte each, far more than a board carries, while the work stays bounded.
constexpr std::size_t kMaxBoardRequirements = 1000;
constexpr std::size_t kMaxBoardBytes = std::size_t{1} << 20;

// One requirement as written: its name, where it stands, and the subcommand with its options
// split into words as a shell would split them.
struct BoardLine {
  std::string name;
  int lineNumber = 0;
  std::string subcommand;
  std::vector<std::string> options;
};

// boardLineError - a fault of one board line: "FILE:LINE: message".
UsageError boardLineError(std::string_view fileName, int lineNumber, std::string_view message);

// parseBoard - the requirements of a board text, in the order of the file.
// `#` at the start of a word begins a comment; blank lines are skipped; words split at blanks, with
// '...', "..." (where \" and \\ stand for themselves) and a backslash before a character quoting
// as in a shell. Names are unique, the subcommand a board requirement (see searching_subcommands),
// and there are at most kMaxBoardRequirements. Throws a UsageError "FILE:LINE: ..." at the first
// fault.
std::vector<BoardLine> parseBoard(std::string_view text, std::string_view fileName);

// readBoard - the text of the board file `path`, or of `in` for "-". Throws a UsageError when it
// cannot be read or holds more than kMaxBoardBytes.
std::string readBoard(const std::string& path, std::istream& in);

// The name a board file goes by in messages.
std::string boardFileName(const std::string& path);

}  // namespace compcalc
