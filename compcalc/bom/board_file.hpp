// The board file of `compcalc bom`: one requirement a line, `NAME: SUBCOMMAND OPTIONS...`.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace compcalc {

// One requirement as written: its name, where it stands, and the subcommand with its options
// split into words as a shell would split them.
struct BoardLine {
  std::string name;
  int lineNumber = 0;
  std::string subcommand;
  std::vector<std::string> options;
};

// A fault in the board file; what() reads "FILE:LINE: message" (or "FILE: message").
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

BoardError boardLineError(std::string_view fileName, int lineNumber, std::string_view message);

// parseBoard - the requirements of a board text, in the order of the file.
// `#` at the start of a word begins a comment; blank lines are skipped; words split at blanks, with
// '...', "..." (where \" and \\ stand for themselves) and a backslash before a character quoting
// as in a shell. Names are unique. Throws BoardError at the first fault.
std::vector<BoardLine> parseBoard(std::string_view text, std::string_view fileName);

// readBoard - the text of the board file `path`, standard input for "-". Throws BoardError when
// the file cannot be read.
std::string readBoard(const std::string& path);

// The name a board file goes by in messages.
std::string boardFileName(const std::string& path);

}  // namespace compcalc
