#include "compcalc/bom/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ostream>
#include <set>

#include "compcalc/bom/board_file.hpp"
#include "compcalc/bom/candidates.hpp"
#include "compcalc/bom/deadline.hpp"
#include "compcalc/bom/report.hpp"
#include "compcalc/bom/solver.hpp"
#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/searching_subcommands.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {
namespace {

struct BomTexts {
  SharedTexts shared;
  std::optional<std::string> candidates;
  std::optional<std::string> timeLimit;
  std::optional<std::string> board;  // required: set once the command line is parsed
};

std::size_t readCandidateLimit(const std::optional<std::string>& text) {
  if (!text) return kDefaultCandidateLimit;
  const std::string& count = *text;
  // Seven digits keep stoul far from overflow; the bound itself is checked after.
  if (count.empty() || count.size() > 7 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(count) == 0) {
    throw UsageError{"--candidates: \"" + count + "\" is not a count from 1"};
  }
  if (std::stoul(count) > kMaxCandidateLimit) {
    throw UsageError{fmt::format("--candidates: \"{}\" is more than {}", count, kMaxCandidateLimit)};
  }
  return std::stoul(count);
}

// The time limit in seconds, from above 0 to kMaxTimeLimit.
double readTimeLimit(const std::optional<std::string>& text) {
  if (!text) return kDefaultTimeLimit;
  const double seconds = readQuantity("--time-limit", *text, Unit::second);
  if (!(seconds > 0)) throw UsageError{"--time-limit: \"" + *text + "\" is not above 0 s"};
  if (seconds > kMaxTimeLimit) {
    throw UsageError{fmt::format("--time-limit: \"{}\" is more than {} s", *text, kMaxTimeLimit)};
  }
  return seconds;
}

// The job of one board line: the subcommand's own parser, with the board's parts options handed
// down. Output options belong to the board, and the accuracy must be given on every line.
Job parseBoardLine(const BoardLine& line, const std::string& boardName, const InheritedOptions& inherited) {
  const SearchingSubcommand* requirement = findBoardRequirement(line.subcommand);
  assert(requirement);  // parseBoard let no other subcommand through
  Job job;
  try {
    job = requirement->parse(line.options, inherited);
  } catch (const UsageError& error) {
    throw boardLineError(boardName, line.lineNumber, error.message);
  } catch (const HelpRequest&) {
    throw boardLineError(boardName, line.lineNumber, "--help is not an option of a board line");
  }
  if (!job.output.given.empty()) {
    throw boardLineError(boardName, line.lineNumber,
                         job.output.given.front() + " is not an option of a board line");
  }
  if (!job.accuracy) throw boardLineError(boardName, line.lineNumber, line.name + ": --accuracy is required");
  return job;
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

int runBom(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
           std::ostream& err) {
  // The limit bounds the whole run, so its clock starts before the board is read.
  const auto start = Deadline::Clock::now();
  CommandLine commandLine{
      "bom",
      "compcalc bom - one network choice per requirement of a board file, with the fewest "
      "distinct values on the whole board"};
  BomTexts texts;
  addPartsOptions(commandLine, texts.shared.resistors, "", "resistor");
  addPartsOptions(commandLine, texts.shared.capacitors, "cap-", "capacitor");
  commandLine.option("--prefer", texts.shared.prefer,
                     "values already on the board, which cost nothing: LIST or @FILE");
  commandLine.option("--candidates", texts.candidates,
                     fmt::format("the best N passing candidates of each requirement (default {}, at most {})",
                                 kDefaultCandidateLimit, kMaxCandidateLimit),
                     "N");
  commandLine.option(
      "--time-limit", texts.timeLimit,
      fmt::format("the most seconds for the whole board (default {}, at most {}); then the best "
                  "board found",
                  kDefaultTimeLimit, kMaxTimeLimit),
      "SECONDS");
  commandLine.option("--format", texts.shared.format, "table (default), csv or json");
  commandLine.option("--output", texts.shared.output, "write the report to FILE instead of standard output");
  commandLine.positional("BOARD", texts.board, "the board file, - for standard input", true);
  commandLine.parse(arguments);

  const std::size_t limit = readCandidateLimit(texts.candidates);
  const double timeLimit = readTimeLimit(texts.timeLimit);
  // At most kMaxTimeLimit seconds, so the clock's ticks (nanoseconds in 64 bits) hold it easily.
  const Deadline deadline(start + std::chrono::duration_cast<Deadline::Clock::duration>(
                                      std::chrono::duration<double>(timeLimit)));
  const InheritedOptions inherited{
      readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor),
      readPartsOptions(texts.shared.capacitors, "cap-", ComponentKind::capacitor),
      readPrefer(texts.shared, InheritedOptions{})};
  const OutputOptions output = readOutputOptions(texts.shared);
  const std::string boardName = boardFileName(*texts.board);
  const std::vector<BoardLine> lines = parseBoard(readBoard(*texts.board, in), boardName);
  std::vector<Job> jobs;
  for (const BoardLine& line : lines) jobs.push_back(parseBoardLine(line, boardName, inherited));

  // One more than the limit tells whether the limit cut a requirement's candidates short.
  BoardReport report{boardName, {}, {}, limit, 0, timeLimit, false};
  std::vector<std::vector<Result>> passing;
  bool everyRequirementPasses = true;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (deadline.passed()) {
      err << fmt::format(
          "compcalc: {}: the time limit of {} was reached with {} of {} requirements still to search; no "
          "board was found\n",
          boardName, formatSi(timeLimit, Unit::second), jobs.size() - i, jobs.size());
      return 1;
    }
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

  const BoardCandidates board = buildCandidates(passing, inherited.prefer);
  const BomSolution solution = solveBom(board.model, deadline);
  report.timeLimitReached = !solution.proven;
  report.valuesAlone = distinctValuesOfBests(board.model);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    report.requirements.push_back({lines[i].name, lines[i].subcommand, passing[i][solution.choiceOf[i]]});
  }
  writeReport(renderBoardReport(report, output.format), output, out);
  if (report.timeLimitReached) {
    err << fmt::format(
        "compcalc: {}: the time limit of {} was reached; the board is the best found by then, not proven "
        "the fewest values\n",
        boardName, formatSi(timeLimit, Unit::second));
  }
  return 0;
}

}  // namespace compcalc
