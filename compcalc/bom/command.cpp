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
#include "compcalc/bom/report.hpp"
#include "compcalc/bom/solver.hpp"
#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/output_error.hpp"
#include "compcalc/cli/searching_subcommands.hpp"
#include "compcalc/cli/time_limit.hpp"
#include "compcalc/model/deadline.hpp"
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

// The board's --prefer: LIST, @FILE of values, or @FILE a CSV bill of materials, whose rows left
// out are noted on `err`.
PreferredValues boardPrefer(const SharedTexts& texts, std::ostream& err) {
  if (texts.prefer && texts.prefer->starts_with('@')) {
    const std::string path = texts.prefer->substr(1);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be read is left to readPrefer, which says so.
    if (file && text << file.rdbuf()) {
      if (std::optional<BillOfMaterials> bill = readBillOfMaterials(text.str(), path)) {
        for (const std::string& skipped : bill->skipped) err << "compcalc: " << skipped << '\n';
        return bill->values;
      }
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
  } catch (const OutputError&) {
    // The parse checks that an --output file can be written before it would be refused below.
    throw boardLineError(boardName, line.lineNumber, "--output is not an option of a board line");
  }
  if (!job.output.given.empty()) {
    throw boardLineError(boardName, line.lineNumber,
                         job.output.given.front() + " is not an option of a board line");
  }
  if (!job.accuracy) throw boardLineError(boardName, line.lineNumber, line.name + ": --accuracy is required");
  return job;
}

// The distinct values of the board when every requirement takes its own best candidate.
int distinctValuesOfBests(const std::vector<Result>& bests) {
  std::vector<std::pair<bool, double>> values;  // (is capacitor, value)
  for (const Result& best : bests) {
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

auto boardKey(const ValueSetBoard& board) {
  return std::tie(board.resistorValues, board.capacitorValues, board.parts, board.errorSum);
}

// The integer program over every option, for boards whose value sets are too many to search: it
// starts from the search's proven lower bound, and its board replaces the search's own
// (`searched`) where it is better. Every requirement has its options listed, at least one each.
ValueSetOutcome solveByProgram(const ValueSetProblem& problem, ValueSetOutcome searched,
                               const Deadline& deadline) {
  assert(std::all_of(problem.options.begin(), problem.options.end(),
                     [](const std::vector<ValueOption>& options) { return !options.empty(); }));
  BomModel model;
  model.resistorPreferred.assign(problem.resistorCount, false);
  model.capacitorPreferred.assign(problem.capacitorCount, false);
  model.resistorValueLowerBound = searched.valueLowerBound;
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
  searched.byProgram = true;
  ValueSetBoard board;
  for (std::size_t r = 0; r < problem.options.size(); ++r) {
    assert(solution.choiceOf[r] < problem.options[r].size());
    const ValueOption& option = problem.options[r][solution.choiceOf[r]];
    board.ways.push_back(option);
    board.values.insert(board.values.end(), option.values.begin(), option.values.end());
    board.parts += option.parts;
    board.errorSum += option.worstError;
  }
  std::sort(board.values.begin(), board.values.end());
  board.values.erase(std::unique(board.values.begin(), board.values.end()), board.values.end());
  for (const ValueId v : board.values)
    ++(v < problem.resistorCount ? board.resistorValues : board.capacitorValues);
  // The program's board replaces the search's only where it is better, and a proof only raises the
  // bound: whatever GLPK ends with, the board is never worse than the one it was handed.
  if (boardKey(board) < boardKey(searched.boards.front())) searched.boards = {board};
  if (solution.proven) {
    const int fewest = board.resistorValues + board.capacitorValues;
    const ValueSetBoard& kept = searched.boards.front();
    searched.valueLowerBound =
        std::max(searched.valueLowerBound, std::min(fewest, kept.resistorValues + kept.capacitorValues));
    searched.proven = kept.resistorValues + kept.capacitorValues == searched.valueLowerBound;
  }
  if (solution.failed) searched.proofLimit = ProofLimit::solverFailed;
  return searched;
}

// unprovenBecause - why no exact method took a board of `values` costed values, as a clause; empty
// for none.
std::string unprovenBecause(ProofLimit limit, std::size_t values) {
  switch (limit) {
    case ProofLimit::none:
      return "";
    case ProofLimit::tooManyValues:
      return fmt::format(
          "the board's {} costed values are more than the value-set search takes ({} at most), and the "
          "integer program takes no timer nor requirement of more than {} choices",
          values, kMaxSearchValues, kMaxChoicesWithWays);
    case ProofLimit::solverFailed:
      return "the solver of the integer program failed";
  }
  return "";
}

// stoppedAtShare - why a board is not proven though the time limit was not reached: the share of
// it that stopped the work, after how long, and what could not take the rest.
std::string stoppedAtShare(const BoardWays& ways, const ValueSetOutcome& solved, double timeLimit,
                           double elapsed) {
  const auto& checked = ways.problem.checked;
  const bool anyChecked =
      std::any_of(checked.begin(), checked.end(), [](const auto& c) { return c != nullptr; });
  const std::string limit = formatSi(timeLimit, Unit::second);
  const std::string after = formatSi(elapsed, Unit::second);
  if (!ways.complete)
    return fmt::format("the listing of every candidate ran out of its share of the time limit of {} after {}",
                       limit, after);
  if (solved.byProgram)
    return fmt::format(
        "the value-set search and the integer program ran out of their share of the time limit of {} after "
        "{}, the rest kept for finishing the board",
        limit, after);
  return fmt::format(
      "the value-set search ran out of its share of the time limit of {} after {}{}", limit, after,
      anyChecked ? ", and the integer program is given no timer nor requirement of more than " +
                       std::to_string(kMaxChoicesWithWays) + " choices"
                 : ", the rest kept for finishing the board");
}

// addResult - the build choice of `result` (a search's own) as the first block of a listing, which
// the options take before any look at the clock: whatever the deadline cuts, the listing and the
// options of its requirement hold that one. Its choice may come again later in the listing, and
// gives the same option both times.
void addResult(CandidateListing& listing, const Result& result) {
  ListedBlock block;
  for (std::size_t n = 0; n < listing.roles.size(); ++n) {
    const NetworkBuilds& builds = *listing.roles[n];
    std::vector<double> parts = result.networks[n].parts;
    std::sort(parts.begin(), parts.end());
    const auto [first, last] = builds.buildsOf(result.networks[n].value);
    const auto madeOfThem = [&](std::size_t b) {
      std::vector<double> own = networkParts(builds.parts(), builds.network(b));
      std::sort(own.begin(), own.end());
      return own == parts;
    };
    std::size_t b = first;
    while (b < last && !madeOfThem(b)) ++b;
    assert(b < last);  // the search built it of these parts
    block.begin[n] = static_cast<std::uint32_t>(listing.builds.size());
    listing.builds.push_back(static_cast<std::uint32_t>(b));
    block.end[n] = block.begin[n] + 1;
  }
  listing.blocks.insert(listing.blocks.begin(), block);
}

// The board of `ways`: the value-set search, and where a level would take it long and every
// requirement has its options listed, the search past the estimate for a share of the time, then
// the integer program on what is left of it.
ValueSetOutcome solveBoard(const BoardWays& ways, std::size_t alternatives, const Deadline& deadline) {
  // The program needs every option listed: with a checked requirement the search goes on alone.
  const auto& checked = ways.problem.checked;
  const bool listed =
      std::none_of(checked.begin(), checked.end(), [](const auto& c) { return c != nullptr; });
  bool stoppedForWork = false;
  ValueSetOutcome outcome = solveValueSets(ways.problem, {alternatives, listed ? kMaxSearchLevelWork : 0},
                                           deadline, stoppedForWork);
  // The program cannot take a checked requirement: a board of more values than the search takes
  // keeps the greedy board then.
  if (stoppedForWork && !deadline.passed()) {
    if (!listed) {
      outcome.proofLimit = ProofLimit::tooManyValues;
    } else {
      // The program first for a short share, which proves most such boards (short candidate lists)
      // at once; then the search past its estimate for a share of the time (where it can take the
      // board at all), and the program again on the rest. Each only ever improves the board and
      // raises the bound.
      const bool searchable = ways.valueOf.size() <= kMaxSearchValues;
      if (searchable) {
        const std::chrono::duration<double> left = deadline.end() - Deadline::Clock::now();
        const double first = left.count() > 0 ? std::min(kProgramFirstShare, kProgramFirstMost / left) : 0;
        outcome = solveByProgram(ways.problem, std::move(outcome), deadline.share(first));
      }
      if (searchable && !outcome.proven) {
        bool searchedTooMuch = false;
        ValueSetOutcome searched = solveValueSets(ways.problem, {alternatives, 0},
                                                  deadline.share(kSearchPastEstimateShare), searchedTooMuch);
        searched.valueLowerBound = std::max(searched.valueLowerBound, outcome.valueLowerBound);
        if (searched.proven || boardKey(searched.boards.front()) < boardKey(outcome.boards.front())) {
          outcome = std::move(searched);
        } else {
          outcome.valueLowerBound = searched.valueLowerBound;
        }
      }
      if (!outcome.proven && !deadline.passed())
        outcome = solveByProgram(ways.problem, std::move(outcome), deadline);
    }
  }
  // A bound over a cut listing is no bound over the board; each requirement listed in full still
  // needs the values of its smallest option.
  if (!ways.complete) {
    int lowerBound = 0;
    for (std::size_t r = 0; r < ways.problem.options.size(); ++r) {
      if (!ways.listings[r]->complete || ways.problem.checkOf(r)) continue;
      std::size_t least = SIZE_MAX;
      for (const ValueOption& option : ways.problem.options[r]) least = std::min(least, option.values.size());
      lowerBound = std::max(lowerBound, static_cast<int>(least));
    }
    outcome = ValueSetOutcome{{outcome.boards.front()}, false, lowerBound};
  }
  return outcome;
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
  addThreadsOption(commandLine, texts.shared);
  commandLine.positional("BOARD", texts.board, "the board file, - for standard input", true);
  commandLine.parse(arguments);

  // SIZE_MAX: every passing candidate.
  const std::size_t limit =
      texts.candidates ? readCount("--candidates", *texts.candidates, kMaxCandidateLimit) : SIZE_MAX;
  const std::size_t alternatives =
      texts.alternatives ? readCount("--alternatives", *texts.alternatives, kMaxAlternatives) : 1;
  const double timeLimit = readTimeLimit(texts.timeLimit);
  const Deadline deadline = deadlineAfter(start, timeLimit);
  const InheritedOptions inherited{
      readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor),
      readPartsOptions(texts.shared.capacitors, "cap-", ComponentKind::capacitor),
      boardPrefer(texts.shared, err)};
  const OutputOptions output = readOutputOptions(texts.shared);
  const std::string boardName = boardFileName(*texts.board);
  const std::vector<BoardLine> lines = parseBoard(readBoard(*texts.board, in), boardName);
  std::vector<Job> jobs;
  for (const BoardLine& line : lines) jobs.push_back(parseBoardLine(line, boardName, inherited));
  requireBomSolver();

  BoardReport report{boardName, {}, {}, limit, 0, timeLimit, false, 0, 0, {}};
  // The requirements' searches and listings build each parts set's networks once.
  const SharedNetworkLists shared;
  // First each requirement's own best (the best `limit` with --candidates, one more telling whether
  // it cut them short): what it would take alone, and the shortfall of one that nothing meets.
  bool everyRequirementPasses = true;
  std::vector<Result> bests;
  std::vector<std::optional<std::vector<NetworkValues>>> only(jobs.size());
  const auto noBoard = [&](std::size_t unsearched) {
    err << fmt::format(
        "compcalc: {}: the time limit of {} was reached with {} of {} requirements still to search; no "
        "board was found\n",
        boardName, formatSi(timeLimit, Unit::second), unsearched, jobs.size());
    return 1;
  };
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (deadline.passed()) return noBoard(jobs.size() - i);
    SearchOutcome outcome = jobs[i].search(limit == SIZE_MAX ? 1 : limit + 1, deadline);
    if (outcome.results.empty() && outcome.timeLimitReached) return noBoard(jobs.size() - i);
    if (outcome.results.empty()) {
      err << fmt::format("compcalc: {}:{}: {}: nothing meets the requirements. {}\n", boardName,
                         lines[i].lineNumber, lines[i].name, outcome.shortfall);
      everyRequirementPasses = false;
      continue;
    }
    bests.push_back(outcome.results.front());
    if (outcome.results.size() <= limit) continue;
    outcome.results.resize(limit);
    report.limitedNames.push_back(lines[i].name);
    std::vector<NetworkValues>& values = only[i].emplace();
    for (const Result& result : outcome.results) {
      NetworkValues& of = values.emplace_back();
      for (std::size_t n = 0; n < result.networks.size(); ++n) of[n] = result.networks[n].value;
    }
  }
  if (!everyRequirementPasses) return 1;

  // Then every passing candidate of each, the network lists of a parts set built once for all.
  // First the candidates of at most kFirstResistorValues costed resistor values (all of a
  // requirement that has none), then, if a level needs more, all. Each listing takes at most its
  // share of kListingShare of the time left, so that a board too large to list in time still has some
  // candidates of every requirement (its own best at least) and time to search them.
  std::optional<std::size_t> most = kFirstResistorValues;
  std::optional<BoardWays> ways;
  ValueSetOutcome solved;
  do {
    std::vector<std::shared_ptr<const CandidateListing>> listings;
    const Deadline::Clock::time_point listingStart = Deadline::Clock::now();
    const Deadline::Clock::duration listingTime = deadline.share(kListingShare).end() - listingStart;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // Listing i ends by (i + 1)/n of the listing time: one that ends early leaves its time to the next.
      const auto end = listingStart + listingTime * static_cast<long>(i + 1) / static_cast<long>(jobs.size());
      const auto list = [&](std::size_t mostValues) {
        return jobs[i].list(ListingDeadlines{Deadline(end), deadline},
                            ListingScope{mostValues, &inherited.prefer});
      };
      CandidateListing listing;
      try {
        listing = list(most.value_or(SIZE_MAX));
        if (listing.blocks.empty() && listing.complete && most) listing = list(SIZE_MAX);
      } catch (const DeadlinePassed&) {
        return noBoard(jobs.size() - i);
      }
      addResult(listing, bests[i]);
      listings.push_back(std::make_shared<const CandidateListing>(std::move(listing)));
    }
    BoardWays next = boardWays(listings, inherited.prefer, only, most, deadline.share(kOptionsShare));
    ValueSetOutcome outcome = solveBoard(next, alternatives, deadline.share(kSearchShare));
    // A later pass cut short by the time may do worse than the one before; each bound holds.
    if (!ways || outcome.proven || boardKey(outcome.boards.front()) < boardKey(solved.boards.front())) {
      outcome.valueLowerBound = std::max(outcome.valueLowerBound, solved.valueLowerBound);
      solved = std::move(outcome);
      ways = std::move(next);
    } else {
      solved.valueLowerBound = std::max(outcome.valueLowerBound, solved.valueLowerBound);
    }
    most = std::nullopt;
  } while (solved.needsEveryOption && !deadline.passed());
  report.unprovenBecause = unprovenBecause(solved.proofLimit, ways->valueOf.size());
  const bool stoppedByTime = !solved.proven && report.limitedNames.empty() && report.unprovenBecause.empty();
  const double elapsed = std::chrono::duration<double>(Deadline::Clock::now() - start).count();
  report.timeLimitReached = stoppedByTime && deadline.passed();
  if (stoppedByTime && !deadline.passed())
    report.unprovenBecause = stoppedAtShare(*ways, solved, timeLimit, elapsed);
  // Under a candidate limit the search's bound is of the candidates kept, not of the board.
  report.valueLowerBound =
      report.limitedNames.empty() ? solved.valueLowerBound : static_cast<int>(ways->valuesNeededAlone);
  report.costedValues = solved.boards.front().resistorValues + solved.boards.front().capacitorValues;
  report.valuesAlone = distinctValuesOfBests(bests);
  // Full results for the boards printed alone.
  for (std::size_t b = 0; b < solved.boards.size(); ++b) {
    std::vector<BoardRequirement>& requirements =
        b == 0 ? report.requirements : report.alternatives.emplace_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      requirements.push_back({lines[i].name, lines[i].subcommand,
                              wayResult(*ways, i, solved.boards[b].ways[i].tag, inherited.prefer)});
    }
  }
  writeReport(renderBoardReport(report, output.format), output, out);
  if (!report.unprovenBecause.empty()) {
    err << fmt::format(
        "compcalc: {}: {}; the board is the best found, not proven the fewest values (at least {} values; "
        "found {})\n",
        boardName, report.unprovenBecause, report.valueLowerBound, report.costedValues);
  }
  if (report.timeLimitReached) {
    err << fmt::format(
        "compcalc: {}: the time limit of {} was reached after {}; the board is the best found by then, not "
        "proven the fewest values (at least {} values; found {})\n",
        boardName, formatSi(timeLimit, Unit::second), formatSi(elapsed, Unit::second), report.valueLowerBound,
        report.costedValues);
  }
  return 0;
}

}  // namespace compcalc
