/*
 * Turns the text of a board file into checked requirements, in two stages that the caller chains.
 * readBoard fetches the bytes from a file or the given stream, bounds their size and refuses text
 * that is not UTF-8; parseBoard then walks that text line by line, has splitWords cut each line
 * into words, and checks them. Faults leave as a UsageError, and the first one ends the work, so a
 * board is returned whole or not at all.
 */
#include "compcalc/bom/board_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <optional>

#include "compcalc/cli/searching_subcommands.hpp"
#include "compcalc/model/utf8.hpp"

namespace compcalc {
namespace {

bool isBlank(char c) {
  // A carriage return counts as blank, so lines ending in CRLF give the same words as lines ending
  // in LF.
  return c == ' ' || c == '\t' || c == '\r';
}

// The words of one line, comment dropped; `fault` says what is wrong if it is not empty.
std::vector<std::string> splitWords(std::string_view line, std::string& fault) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) ++at;
    // Tested only between words: in `R1#2` the # is part of the word, while in `R1 #2` it starts a
    // comment.
    if (at == line.size() || line[at] == '#') return words;
    std::string word;
    // Quoted and bare stretches that touch build one word: a'b c'd gives `ab cd`, and a pair of
    // quotes with nothing inside gives an empty word.
    while (at < line.size() && !isBlank(line[at])) {
      const char c = line[at++];
      if (c == '\\') {
        if (at == line.size()) {
          fault = "a backslash ends the line";
          return words;
        }
        word += line[at++];
      } else if (c == '\'' || c == '"') {
        bool closed = false;
        while (at < line.size()) {
          const char inside = line[at++];
          if (inside == c) {
            closed = true;
            break;
          }
          // Inside double quotes a backslash before any other character is kept as it stands;
          // inside single quotes it is never special.
          if (c == '"' && inside == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
            word += line[at++];
          } else {
            word += inside;
          }
        }
        if (!closed) {
          fault = std::string("the quote ") + c + " is not closed";
          return words;
        }
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
}

// The whole of `in`, or a UsageError naming `name` when it cannot be read or is too large.
std::string readAtMost(std::istream& in, const std::string& name) {
  std::string text;
  char block[1 << 16];
  // istream::read turns a failing read (a folder, say) into badbit, where an iterator would throw.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so an endless stream is dropped at most one block past the limit
    // instead of filling memory.
    if (text.size() > kMaxBoardBytes) {
      throw UsageError{fmt::format("{}: a board file holds at most {} bytes", name, kMaxBoardBytes)};
    }
  }
  // The end of the input also makes read fail, but without badbit, so only a real read error
  // throws here.
  if (in.bad()) throw UsageError{name + ": cannot be read: " + std::strerror(errno)};
  return text;
}

}  // namespace

UsageError boardLineError(std::string_view fileName, int lineNumber, std::string_view message) {
  return UsageError{fmt::format("{}:{}: {}", fileName, lineNumber, message)};
}

std::vector<BoardLine> parseBoard(std::string_view text, std::string_view fileName) {
  std::vector<BoardLine> board;
  std::map<std::string, int, std::less<>> lineOfName;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++lineNumber;
    // A last line without a newline has find return npos, which min turns into the end of the
    // text; start then lies past it and the loop ends.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::string fault;
    std::vector<std::string> words = splitWords(line, fault);
    if (!fault.empty()) throw boardLineError(fileName, lineNumber, fault);
    if (words.empty()) continue;
    const std::string& first = words.front();
    // The only colon must be the last character, after at least one other: `bias:` passes, while
    // `:`, `bias` and `a:b:` are refused.
    if (first.size() < 2 || first.back() != ':' || first.find(':') != first.size() - 1) {
      throw boardLineError(fileName, lineNumber, "expected NAME: SUBCOMMAND OPTIONS...");
    }
    BoardLine requirement{first.substr(0, first.size() - 1), lineNumber, {}, {}};
    if (words.size() < 2) {
      throw boardLineError(fileName, lineNumber, requirement.name + ": no subcommand");
    }
    if (!findBoardRequirement(words[1])) {
      throw boardLineError(fileName, lineNumber,
                           "\"" + words[1] + "\" is not a requirement (" + boardRequirementNames() + ")");
    }
    // Tested before the line is added, so a board of exactly the maximum passes and the next
    // requirement throws.
    if (board.size() == kMaxBoardRequirements) {
      throw boardLineError(fileName, lineNumber,
                           fmt::format("a board holds at most {} requirements", kMaxBoardRequirements));
    }
    // try_emplace leaves an existing entry alone, so the message names the line where the name
    // first stood.
    const auto [named, added] = lineOfName.try_emplace(requirement.name, lineNumber);
    if (!added) {
      throw boardLineError(
          fileName, lineNumber,
          "\"" + requirement.name + "\" is named on line " + std::to_string(named->second) + " already");
    }
    requirement.subcommand = std::move(words[1]);
    requirement.options.assign(std::make_move_iterator(words.begin() + 2),
                               std::make_move_iterator(words.end()));
    board.push_back(std::move(requirement));
  }
  // Reached with an empty board when the text is empty or holds just blanks and comments.
  if (board.empty()) throw UsageError{std::string(fileName) + ": no requirements"};
  return board;
}

namespace {

// The text of the board, UTF-8 only: its names go into messages and JSON.
std::string utf8Board(std::string text, const std::string& path) {
  if (const std::optional<std::size_t> line = firstNonUtf8Line(text))
    throw boardLineError(boardFileName(path), static_cast<int>(*line), "not UTF-8 text");
  return text;
}

}  // namespace

std::string readBoard(const std::string& path, std::istream& in) {
  if (path == "-") return utf8Board(readAtMost(in, boardFileName(path)), path);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw UsageError{path + ": " + std::strerror(errno)};
  return utf8Board(readAtMost(file, path), path);
}

std::string boardFileName(const std::string& path) {
  return path == "-" ? "(standard input)" : path;
}

}  // namespace compcalc
