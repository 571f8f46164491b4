#include "compcalc/bom/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <stdexcept>

#include "compcalc/bom/board_file.hpp"
#include "compcalc/bom/candidates.hpp"
#include "compcalc/bom/report.hpp"
#include "compcalc/bom/solver.hpp"
#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/subcommands.hpp"

namespace compcalc {
namespace {

// The solve time grows steeply with the candidates per requirement (measured on the benchmark
// board of eight: 30 ms for the whole run at 10, 0.3 s at 15, 1.5 s at 20, 5 s at 30), so the default keeps
// such a board interactive; --candidates raises it where proof over more candidates is worth the wait.
constexpr std::size_t kDefaultCandidateLimit = 10;

struct BomTexts {
  SharedTexts shared;
  std::optional<std::string> candidates;
  std::string board;
};

std::size_t readCandidateLimit(const std::optional<std::string>& text) {
  if (!text) return kDefaultCandidateLimit;
  const std::string& count = *text;
  if (count.empty() || count.size() > 7 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(count) == 0) {
    throw UsageError{"--candidates: \"" + count + "\" is not a count from 1"};
  }
  return std::stoul(count);
}

// Whether `options` sets `option`, as "--option VALUE" or "--option=VALUE".
bool setsOption(const std::vector<std::string>& options, const std::string& option) {
  return std::any_of(options.begin(), options.end(), [&](const std::string& word) {
    return word == option || word.starts_with(option + "=");
  });
}

// The job of one board line: the subcommand's own parser, with the board's parts options handed
// down. Output options belong to the board, and the accuracy must be given on every line.
Job parseBoardLine(const BoardLine& line, const std::string& boardName, const InheritedOptions& inherited) {
  for (const char* wholeBoard : {"--top", "--format", "--output", "--help", "-h"}) {
    if (setsOption(line.options, wholeBoard)) {
      throw UsageError{boardLineError(boardName, line.lineNumber,
                                      std::string(wholeBoard) + " is not an option of a board line")
                           .what()};
    }
  }
  if (!setsOption(line.options, "--accuracy")) {
    throw UsageError{
        boardLineError(boardName, line.lineNumber, line.name + ": --accuracy is required").what()};
  }
  try {
    return findSubcommand(line.subcommand)->parse(line.options, inherited);
  } catch (const UsageError& error) {
    throw UsageError{boardLineError(boardName, line.lineNumber, error.message).what()};
  }
}

// The distinct values of the board when every requirement takes its own best candidate.
int distinctValuesOfBests(const BomModel& model) {
  std::set<std::size_t> resistors;
  std::set<std::size_t> capacitors;
  for (const BomRequirement& requirement : model.requirements) {
    const BomChoice& best = requirement.choices.front();
    resistors.insert(best.resistorValues.begin(), best.resistorValues.end());
    capacitors.insert(best.capacitorValues.begin(), best.capacitorValues.end());
  }
  return static_cast<int>(resistors.size() + capacitors.size());
}

}  // namespace

int runBom(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "compcalc bom - one network choice per requirement of a board file, with the fewest distinct "
      "values on the whole board",
      "bom"};
  BomTexts texts;
  addPartsOptions(app, texts.shared.resistors, "", "resistor");
  addPartsOptions(app, texts.shared.capacitors, "cap-", "capacitor");
  app.add_option("--prefer", texts.shared.prefer,
                 "values already on the board, which cost nothing: LIST or @FILE");
  app.add_option(
      "--candidates", texts.candidates,
      fmt::format("the best N passing candidates of each requirement (default {})", kDefaultCandidateLimit));
  app.add_option("--format", texts.shared.format, "table (default), csv or json");
  app.add_option("--output", texts.shared.output, "write the report to FILE instead of standard output");
  app.add_option("BOARD", texts.board, "the board file, - for standard input")->required();
  parseArguments(app, arguments);

  const InheritedOptions inherited{
      readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor),
      readPartsOptions(texts.shared.capacitors, "cap-", ComponentKind::capacitor), texts.shared.prefer};
  const PreferredValues prefer = readPrefer(texts.shared, InheritedOptions{});
  const OutputOptions output = readOutputOptions(texts.shared);
  const std::size_t limit = readCandidateLimit(texts.candidates);
  const std::string boardName = boardFileName(texts.board);

  std::vector<BoardLine> lines;
  try {
    lines = parseBoard(readBoard(texts.board), boardName);
  } catch (const BoardError& error) {
    throw UsageError{error.what()};
  }
  std::vector<Job> jobs;
  for (const BoardLine& line : lines) jobs.push_back(parseBoardLine(line, boardName, inherited));

  // One more than the limit tells whether the limit cut a requirement's candidates short.
  BoardReport report{boardName, {}, {}, limit, 0};
  std::vector<std::vector<Result>> passing;
  bool everyRequirementPasses = true;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SearchOutcome outcome = jobs[i].search(limit + 1);
    if (outcome.results.empty()) {
      err << fmt::format("compcalc: {}:{}: {}: nothing meets the requirements. {}\n", boardName,
                         lines[i].lineNumber, lines[i].name, outcome.shortfall);
      everyRequirementPasses = false;
      continue;
    }
    if (outcome.results.size() > limit) {
      outcome.results.resize(limit);
      report.limitedNames.push_back(lines[i].name);
    }
    passing.push_back(std::move(outcome.results));
  }
  if (!everyRequirementPasses) return 1;

  const BoardCandidates board = buildCandidates(passing, prefer);
  BomSolution solution;
  try {
    solution = solveBom(board.model);
  } catch (const std::runtime_error& failure) {
    // GLPK failing on a program that always has a point is a fault of this build, not of the board.
    err << "compcalc: " << failure.what() << "\n";
    return 2;
  }
  report.valuesAlone = distinctValuesOfBests(board.model);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    report.requirements.push_back({lines[i].name, lines[i].subcommand, passing[i][solution.choiceOf[i]]});
  }
  writeReport(renderBoardReport(report, output.format), output, out);
  return 0;
}

}  // namespace compcalc
