#include "compcalc/bom/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <tuple>

#include "compcalc/bom/bill_of_materials.hpp"
#include "compcalc/bom/board_file.hpp"
#include "compcalc/bom/board_ways.hpp"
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
  std::optional<std::string> alternatives;
  std::optional<std::string> timeLimit;
  std::optional<std::string> board;  // required: set once the command line is parsed
};

// A count from 1 to `most`, of the option `name`.
std::size_t readCount(const std::string& name, const std::string& count, std::size_t most) {
  // Eight digits keep stoul far from overflow; the bound itself is checked after.
  if (count.empty() || count.size() > 8 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(count) == 0) {
    throw UsageError{name + ": \"" + count + "\" is not a count from 1"};
  }
  if (std::stoul(count) > most)
    throw UsageError{fmt::format("{}: \"{}\" is more than {}", name, count, most)};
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

// The board's --prefer: LIST, @FILE of values, or @FILE a CSV bill of materials.
PreferredValues boardPrefer(const SharedTexts& texts) {
  if (texts.prefer && texts.prefer->starts_with('@')) {
    const std::string path = texts.prefer->substr(1);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be read is left to readPrefer, which says so.
    if (file && text << file.rdbuf()) {
      if (std::optional<PreferredValues> values = readBillOfMaterials(text.str(), path)) return *values;
    }
  }
  return readPrefer(texts, InheritedOptions{});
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
int distinctValuesOfBests(const BoardWays& board) {
  std::vector<std::pair<bool, double>> values;  // (is capacitor, value)
  for (const RequirementCandidates& requirement : board.requirements) {
    const Result& best = requirement.results.front();
    for (const double v : best.resistorValues) values.emplace_back(false, v);
    for (const double v : best.capacitorValues) values.emplace_back(true, v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end(),
                           [](const auto& x, const auto& y) {
                             return x.first == y.first && samePartValue(x.second, y.second);
                           }),
               values.end());
  return static_cast<int>(values.size());
}

// The integer program over every option, for boards whose value sets are too many to search: it
// starts from the search's proven lower bound.
ValueSetOutcome solveByProgram(const ValueSetProblem& problem, int resistorLowerBound,
                               const Deadline& deadline) {
  BomModel model;
  model.resistorPreferred.assign(problem.resistorCount, false);
  model.capacitorPreferred.assign(problem.capacitorCount, false);
  model.resistorValueLowerBound = resistorLowerBound;
  for (const std::vector<ValueOption>& options : problem.options) {
    BomRequirement& requirement = model.requirements.emplace_back();
    for (const ValueOption& option : options) {
      BomChoice& choice = requirement.choices.emplace_back();
      for (const ValueId v : option.values) {
        if (v < problem.resistorCount)
          choice.resistorValues.push_back(v);
        else
          choice.capacitorValues.push_back(v - problem.resistorCount);
      }
      choice.partCount = option.parts;
      choice.worstError = option.worstError;
    }
  }
  const BomSolution solution = solveBom(model, deadline);
  ValueSetBoard board;
  for (std::size_t r = 0; r < problem.options.size(); ++r) {
    const ValueOption& option = problem.options[r][solution.choiceOf[r]];
    board.optionOf.push_back(solution.choiceOf[r]);
    board.values.insert(board.values.end(), option.values.begin(), option.values.end());
    board.parts += option.parts;
    board.errorSum += option.worstError;
  }
  std::sort(board.values.begin(), board.values.end());
  board.values.erase(std::unique(board.values.begin(), board.values.end()), board.values.end());
  for (const ValueId v : board.values)
    ++(v < problem.resistorCount ? board.resistorValues : board.capacitorValues);
  return ValueSetOutcome{{board},
                         solution.proven,
                         solution.proven ? board.resistorValues + board.capacitorValues : resistorLowerBound};
}

// A board's ways and its outcome.
struct SolvedBoard {
  BoardWays ways;
  ValueSetOutcome outcome;
};

// The board of `candidates`. With `few` (a short list of each requirement's best) the integer
// program alone, the faster tool there.
SolvedBoard solveBoard(std::vector<RequirementCandidates> candidates, const PreferredValues& prefer,
                       std::size_t alternatives, const Deadline& deadline, bool few) {
  SolvedBoard solved{boardWays(std::move(candidates), prefer, deadline), {}};
  if (few) {
    solved.outcome = solveByProgram(solved.ways.problem, 0, deadline);
    return solved;
  }
  bool stoppedForWork = false;
  solved.outcome =
      solveValueSets(solved.ways.problem, {alternatives, kMaxSearchLevelWork}, deadline, stoppedForWork);
  if (stoppedForWork && !deadline.passed())
    solved.outcome = solveByProgram(solved.ways.problem, solved.outcome.valueLowerBound, deadline);
  // A bound over a cut listing is no bound over the board.
  if (!solved.ways.complete) solved.outcome = ValueSetOutcome{{solved.outcome.boards.front()}, false, 0};
  return solved;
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
                     "values already on the board, which cost nothing: LIST, @FILE or @BOM.csv");
  commandLine.option(
      "--candidates", texts.candidates,
      fmt::format("only the best N passing candidates of each requirement (default all, at most {}); "
                  "the board is then not proven",
                  kMaxCandidateLimit),
      "N");
  commandLine.option("--alternatives", texts.alternatives,
                     fmt::format("up to K optimal value sets, each with its board (default 1, at most {})",
                                 kMaxAlternatives),
                     "K");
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

  // SIZE_MAX: every passing candidate.
  const std::size_t limit =
      texts.candidates ? readCount("--candidates", *texts.candidates, kMaxCandidateLimit) : SIZE_MAX;
  const std::size_t alternatives =
      texts.alternatives ? readCount("--alternatives", *texts.alternatives, kMaxAlternatives) : 1;
  const double timeLimit = readTimeLimit(texts.timeLimit);
  // At most kMaxTimeLimit seconds, so the clock's ticks (nanoseconds in 64 bits) hold it easily.
  const Deadline deadline(start + std::chrono::duration_cast<Deadline::Clock::duration>(
                                      std::chrono::duration<double>(timeLimit)));
  const InheritedOptions inherited{
      readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor),
      readPartsOptions(texts.shared.capacitors, "cap-", ComponentKind::capacitor), boardPrefer(texts.shared)};
  const OutputOptions output = readOutputOptions(texts.shared);
  const std::string boardName = boardFileName(*texts.board);
  const std::vector<BoardLine> lines = parseBoard(readBoard(*texts.board, in), boardName);
  std::vector<Job> jobs;
  for (const BoardLine& line : lines) jobs.push_back(parseBoardLine(line, boardName, inherited));

  BoardReport report{boardName, {}, {}, limit, 0, timeLimit, false, 0, 0, {}};
  // The candidates of every requirement, the best `top` of each (SIZE_MAX: all); the names of those
  // cut to `top` go to `cut`. Nothing when the deadline passed first.
  bool everyRequirementPasses = true;
  std::size_t unsearched = 0;
  const auto searchBoard = [&](std::size_t top, std::vector<std::string>& cut) {
    std::optional<std::vector<RequirementCandidates>> candidates(std::in_place);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (deadline.passed()) {
        unsearched = jobs.size() - i;
        return std::optional<std::vector<RequirementCandidates>>{};
      }
      // One more than `top` tells whether it cut the requirement's candidates short.
      SearchOutcome outcome = jobs[i].search(top == SIZE_MAX ? std::nullopt : std::optional(top + 1));
      if (outcome.results.empty()) {
        err << fmt::format("compcalc: {}:{}: {}: nothing meets the requirements. {}\n", boardName,
                           lines[i].lineNumber, lines[i].name, outcome.shortfall);
        everyRequirementPasses = false;
        continue;
      }
      if (outcome.results.size() > top) {
        outcome.results.resize(top);
        cut.push_back(lines[i].name);
      }
      candidates->push_back(
          {lines[i].subcommand, nlohmann::json::parse(jobs[i].report.request), std::move(outcome.results)});
    }
    return candidates;
  };

  // First the best few candidates of each requirement: a good board in a fraction of a second,
  // kept when the time runs out before every candidate is listed; then all of them (or the best
  // --candidates N) for the proof.
  std::vector<std::string> quickCut;
  std::optional<std::vector<RequirementCandidates>> quickCandidates =
      searchBoard(std::min(limit, kQuickCandidates), quickCut);
  if (!quickCandidates) {
    err << fmt::format(
        "compcalc: {}: the time limit of {} was reached with {} of {} requirements still to search; no "
        "board was found\n",
        boardName, formatSi(timeLimit, Unit::second), unsearched, jobs.size());
    return 1;
  }
  if (!everyRequirementPasses) return 1;
  // Cut short, the few candidates take at most a tenth of the time left, the rest is the proof's.
  SolvedBoard solvedBoard =
      quickCut.empty()
          ? solveBoard(std::move(*quickCandidates), inherited.prefer, alternatives, deadline, false)
          : solveBoard(std::move(*quickCandidates), inherited.prefer, 1, deadline.share(0.1), true);
  if (!quickCut.empty()) {
    // The few candidates prove nothing about the board.
    solvedBoard.outcome = ValueSetOutcome{{solvedBoard.outcome.boards.front()}, false, 0};
    report.limitedNames = limit <= kQuickCandidates ? quickCut : std::vector<std::string>{};
  }
  if (!quickCut.empty() && limit > kQuickCandidates) {
    std::vector<std::string> cut;
    if (std::optional<std::vector<RequirementCandidates>> candidates = searchBoard(limit, cut)) {
      SolvedBoard full = solveBoard(std::move(*candidates), inherited.prefer, alternatives, deadline, false);
      const auto key = [](const ValueSetBoard& board) {
        return std::tie(board.resistorValues, board.capacitorValues, board.parts, board.errorSum);
      };
      const int lowerBound = full.outcome.valueLowerBound;
      if (full.outcome.proven ||
          key(full.outcome.boards.front()) <= key(solvedBoard.outcome.boards.front())) {
        solvedBoard = std::move(full);
      }
      solvedBoard.outcome.valueLowerBound = lowerBound;
      report.limitedNames = cut;
    }
  }
  const BoardWays& board = solvedBoard.ways;
  const ValueSetOutcome& solved = solvedBoard.outcome;
  report.timeLimitReached = !solved.proven && report.limitedNames.empty();
  report.valueLowerBound = solved.valueLowerBound;
  report.costedValues = solved.boards.front().resistorValues + solved.boards.front().capacitorValues;
  report.valuesAlone = distinctValuesOfBests(board);
  for (std::size_t b = 0; b < solved.boards.size(); ++b) {
    std::vector<BoardRequirement>& requirements =
        b == 0 ? report.requirements : report.alternatives.emplace_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t tag = board.problem.options[i][solved.boards[b].optionOf[i]].tag;
      requirements.push_back(
          {lines[i].name, lines[i].subcommand, wayResult(board, i, tag, inherited.prefer)});
    }
  }
  writeReport(renderBoardReport(report, output.format), output, out);
  if (report.timeLimitReached) {
    err << fmt::format(
        "compcalc: {}: the time limit of {} was reached; the board is the best found by then, not proven "
        "the fewest values (at least {} values; found {})\n",
        boardName, formatSi(timeLimit, Unit::second), report.valueLowerBound, report.costedValues);
  }
  return 0;
}

}  // namespace compcalc
