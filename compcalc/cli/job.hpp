// A searching subcommand's request parsed from its arguments, ready to run and to print. The same
// parser reads the command line and a line of a board file, whose parts options override those
// given for the whole board.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/cli/option_listing.hpp"
#include "compcalc/cli/time_limit.hpp"
#include "compcalc/model/deadline.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/report/report_format.hpp"
#include "compcalc/search/candidate_listing.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// The parts options that a caller (the board file's command line) hands down to each request,
// read once for all of them.
struct InheritedOptions {
  PartsOptions resistors;
  PartsOptions capacitors;
  PreferredValues prefer;  // --prefer; a request's own --prefer replaces it
};

// Where and how the report goes.
struct OutputOptions {
  OutputFormat format = OutputFormat::table;
  std::optional<std::string> file;  // --output FILE; standard output when empty
  std::size_t top = kDefaultTop;
  bool wide = false;                     // --wide: every column of the table
  double timeLimit = kDefaultTimeLimit;  // --time-limit: the seconds the search may take
  std::vector<std::string> given;        // the options the arguments set ("--top", "--format", ...)
};

// A search's results best first and, when there are none, what stopped them in words.
struct SearchOutcome {
  std::vector<Result> results;
  std::string shortfall;  // one or more sentences; empty when results is not empty
  // A check's: what its one design misses of the accuracy and the limits, each in words.
  std::vector<std::string> unmet;
  // The acceptance window the search chose for a request without --accuracy: the echo and the
  // JSON request show it.
  std::optional<AcceptanceWindow> window;
  // Whether the deadline cut the search: the results are the best found by then; with none, the
  // shortfall says that the time ran out.
  bool timeLimitReached = false;
};

struct Job {
  // When the run started (the caller sets it before the arguments are read; else when the job was
  // made): its time limit counts from here.
  Deadline::Clock::time_point start = Deadline::Clock::now();
  Report report;  // everything but results, drawing and shortfall
  OutputOptions output;
  std::optional<double> accuracy;  // the window the worst case must stay inside, when one is asked
  // Runs the search: the `top` best, or every passing candidate when empty, until the deadline.
  std::function<SearchOutcome(std::optional<std::size_t> top, const Deadline& deadline)> search;
  // What an acceptance window calls the circuit's supply spread ("Vin", "Vref"); none without one.
  std::string supplyName;
  // Lists every passing candidate compactly for a board, until the deadline; a search's job only.
  std::function<CandidateListing(const ListingDeadlines&, const ListingScope&)> list;
  // The circuit drawing of one result.
  std::function<std::string(const Result&)> draw;
};

// The help text, when --help was among the arguments.
struct HelpRequest {
  std::string text;
  std::vector<OptionEntry> options;  // the same options, listed
};

// parseDividerJob, parseRegulatorJob, parseTimingJob, parseValueJob - the job of the arguments that
// follow the subcommand's name (argv order). Throw UsageError for a bad or missing option and
// HelpRequest for --help.
Job parseDividerJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited);
Job parseRegulatorJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited);
Job parseTimingJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited);
Job parseValueJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited);

// writeReport - `text` to --output FILE when one is given (replaceFile), else to `out`; throws
// OutputError when it cannot be written.
void writeReport(const std::string& text, const OutputOptions& output, std::ostream& out);

// runJob - searches until the time limit after job.start, writes the report to `out` or to --output
// FILE and, when nothing passes, the shortfall to `err` (and into the JSON report), or what a checked
// design misses; a search the time limit cut is marked in the report and told on `err`. A table on
// a terminal fits its width, any other one kTableColumns, unless --wide. Returns the exit status: 0
// with results (the time limit reached or not), 1 when nothing passes, the time limit came before
// any result or the checked design misses something; throws OutputError when the report cannot be
// written.
int runJob(Job job, std::ostream& out, std::ostream& err);

}  // namespace compcalc
