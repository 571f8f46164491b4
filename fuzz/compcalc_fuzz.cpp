// A whole compcalc run, in this process, on an arbitrary command line and board: it must end with
// an exit status, never an uncaught exception, a crash, undefined behaviour or a leak. The input's
// first line is the command line, its words split at single spaces (two spaces make an empty
// word); the rest is standard input, the board that `bom -` reads.
//
// Requests that are long by design (the big series, three-part networks, many results, candidates
// or board lines, a long time limit, and serve, which runs until a signal) are rejected before the
// run, so that a slow input is a real finding; a search without a --time-limit gets one of 0.1 s,
// far inside libFuzzer's -timeout, so that what runs past its limit is the finding. No path may
// leave the scratch folder, which holds a few files to name: a '/' is refused but in a solve
// formula, bound or target (a word that is no option, names no @FILE and follows no --output). The
// runs happen in that folder, so a finding is written there unless -artifact_prefix says where.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compcalc/program.hpp"

namespace {

// Inputs past this length are rejected: a list of values this long makes at most a few hundred
// thousand two-part networks.
constexpr std::size_t kMaxInputBytes = 1024;
constexpr int kMaxBoardLines = 8;

struct Cap {
  std::string_view option;
  double largest;
};
constexpr std::array kCaps{Cap{"--top", 100}, Cap{"--candidates", 10}, Cap{"--time-limit", 1},
                           Cap{"--parts", 2}, Cap{"--cap-parts", 2}};
constexpr std::array<std::string_view, 3> kBigSeries{"e48", "e96", "e192"};

// The files the inputs can name, written afresh before every run (a run's --output may replace one).
const std::array<std::pair<const char*, const char*>, 3> kFixtures{{
    {"values.txt", "1k 2k2\n4k7,10k\n# stock\n"},
    {"board.txt", "a: divider --ratio 0.5 --accuracy 2%\nb: regulator --vref 1.25 --vout 5 --accuracy 3%\n"},
    {"prefer.txt", "10k\n"},
}};

// The words the run's options can be read from, whichever way the command line or a board line
// writes them: quotes and backslashes dropped, split at blanks and at '=', in lower case.
std::vector<std::string> optionWords(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    if (c == '\'' || c == '"' || c == '\\') continue;
    if (c == ' ' || c == '\t' || c == '\r' || c == '=') {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    words.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return words;
}

// Whether the value at `words[at]` is a plain number of at most `largest` with no unit after it:
// read strictly, so that no spelling of a bigger value ("1k", '1 ks' in quotes, "1e9") passes.
bool withinCap(const std::vector<std::string>& words, std::size_t at, double largest) {
  if (at == words.size()) return true;  // no value, which compcalc refuses at once
  char* end = nullptr;
  const double number = std::strtod(words[at].c_str(), &end);
  const bool plain = !words[at].empty() && *end == '\0';
  const bool unitAfter = at + 1 < words.size() && !words[at + 1].starts_with('-');
  return plain && number <= largest && !unitAfter;
}

bool runsLongByDesign(std::string_view input, std::string_view board) {
  // Line by line: a value and its unit are on one line (a board line's quote ends with it).
  for (std::size_t start = 0; start < input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::vector<std::string> words = optionWords(input.substr(start, end - start));
    start = end + 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (std::find(kBigSeries.begin(), kBigSeries.end(), words[i]) != kBigSeries.end()) return true;
      for (const Cap& cap : kCaps) {
        if (words[i] == cap.option && !withinCap(words, i + 1, cap.largest)) return true;
      }
    }
  }
  const std::string_view commandLine = input.substr(0, input.find('\n'));
  if (commandLine == "serve" || commandLine.starts_with("serve ")) return true;
  return std::count(board.begin(), board.end(), '\n') + 1 > kMaxBoardLines;
}

std::vector<std::string> commandLineWords(std::string_view line) {
  std::vector<std::string> words;
  if (line.empty()) return words;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.emplace_back(line.substr(start, end - start));
    if (end == line.size()) return words;
    start = end + 1;
  }
}

bool isSolve(const std::vector<std::string>& words) {
  return !words.empty() && words.front() == "solve";
}

// Whether the run is a search that takes --time-limit (check searches nothing).
bool isTimedSearch(const std::vector<std::string>& words) {
  constexpr std::array<std::string_view, 6> kTimed{"divider", "regulator", "timing", "value", "solve", "bom"};
  return !words.empty() && std::find(kTimed.begin(), kTimed.end(), words.front()) != kTimed.end();
}

// Whether every '/' of the input is a division in a solve formula, bound or target.
bool slashesAreDivisions(const std::vector<std::string>& words, std::string_view board) {
  if (board.find('/') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].find('/') == std::string::npos) continue;
    const bool path = !isSolve(words) || words[i].starts_with('-') ||
                      words[i].find('@') != std::string::npos || (i > 0 && words[i - 1] == "--output");
    if (path) return false;
  }
  return true;
}

// Where the runs happen, made once.
std::filesystem::path scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = std::filesystem::temp_directory_path() / ("compcalc-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "folder");  // a board or values file that cannot be read
  return 0;
}

// libFuzzer's convention: -1 keeps an input out of the corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kRejected = -1;
  if (size > kMaxInputBytes) return kRejected;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string_view commandLine = input.substr(0, lineEnd);
  const std::string_view board = input.substr(std::min(lineEnd + 1, input.size()));
  // A real command line holds no NUL byte; a path with '/' could leave the scratch folder.
  std::vector<std::string> words = commandLineWords(commandLine);
  if (commandLine.find('\0') != std::string_view::npos || !slashesAreDivisions(words, board) ||
      runsLongByDesign(input, board))
    return kRejected;
  const auto timeLimit = [](const std::string& word) { return word.starts_with("--time-limit"); };
  if (isTimedSearch(words) && std::none_of(words.begin(), words.end(), timeLimit))
    words.insert(words.end(), {"--time-limit", "0.1"});

  // Each run in the scratch folder, and back: libFuzzer's own paths stay the caller's.
  const std::filesystem::path caller = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  for (const auto& [name, content] : kFixtures) std::ofstream(name, std::ios::binary) << content;
  std::istringstream in{std::string(board)};
  std::ostringstream out, err;
  try {
    compcalc::runCompcalc(words, in, out, err);
  } catch (const std::bad_alloc&) {
    // Out of memory is the process's to report; here it only ends the run.
  }
  std::filesystem::current_path(caller);
  return 0;
}
