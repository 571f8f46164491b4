/*
 * Takes a parsed job to its exit status: the search runs first, its outcome moves into the report,
 * the report is rendered and written, and only then do messages go to `err`. An acceptance window
 * chosen by the search is edited into the echo lines and the request's JSON before rendering. A
 * failed write throws, so no message or status follows it.
 */
#include "compcalc/cli/job.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "compcalc/cli/file_replacement.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/cli/standard_output.hpp"
#include "compcalc/cli/terminal_width.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {

void writeReport(const std::string& text, const OutputOptions& output, std::ostream& out) {
  if (output.file) {
    replaceFile(*output.file, text);
  } else {
    writeStandardOutput(out, text);
  }
}

namespace {

// windowMargins - what the acceptance window adds to the best reachable worst case, in words:
// "the 1.000 % part tolerance and the 2.000 % Vin tolerance".
std::string windowMargins(const AcceptanceWindow& window, const std::string& supplyName) {
  std::vector<std::string> margins{
      fmt::format("the {} part tolerance", formatPercent(window.tolerance, false))};
  if (window.supply > 0)
    margins.push_back(fmt::format("the {} {} tolerance", formatPercent(window.supply, false), supplyName));
  if (window.load > 0)
    margins.push_back(fmt::format("{} for the load's spread", formatPercent(window.load, false)));
  return listText(margins);
}

// noteWindow - the acceptance window as the echo's second line and the JSON request's "accuracy"
// and "accuracy_window".
void noteWindow(Report& report, const AcceptanceWindow& window, const std::string& supplyName) {
  auto& lines = report.requirements;
  // An empty list takes the line at position 0, since begin() + 1 would lie past its end.
  lines.insert(lines.begin() + (lines.empty() ? 0 : 1),
               fmt::format("accuracy {}: the best reachable {} plus {}; set --accuracy",
                           formatPercent(window.accuracy(), false), formatPercent(window.reachable, false),
                           windowMargins(window, supplyName)));
  // The request is held as JSON text, so it is parsed, extended and dumped again; text that does
  // not parse throws here.
  nlohmann::json request = nlohmann::json::parse(report.request);
  request["accuracy"] = window.accuracy();
  request["accuracy_window"] = {{"reachable", window.reachable},
                                {"tolerance", window.tolerance},
                                {"supply", window.supply},
                                {"load", window.load}};
  report.request = request.dump();
}

}  // namespace

int runJob(Job job, std::ostream& out, std::ostream& err) {
  SearchOutcome outcome = job.search(job.output.top, deadlineAfter(job.start, job.output.timeLimit));
  if (outcome.timeLimitReached && outcome.results.empty())
    outcome.shortfall = cutShortfall(job.output.timeLimit, "candidate");
  job.report.timeLimitReached = outcome.timeLimitReached;
  job.report.timeLimit = job.output.timeLimit;
  // outcome.results is moved from here, so the tests below read job.report.results.
  job.report.results = std::move(outcome.results);
  if (outcome.window) noteWindow(job.report, *outcome.window, job.supplyName);
  if (job.report.results.empty()) job.report.shortfall = outcome.shortfall;
  if (!job.report.results.empty()) job.report.drawing = job.draw(job.report.results.front());
  TableWidth width{job.output.wide, kTableColumns};
  if (!job.output.file) width.columns = terminalColumns(out).value_or(kTableColumns);
  writeReport(renderReport(job.report, job.output.format, width), job.output, out);
  // Tested before the results, so a checked design that misses something returns 1 even when the
  // report just written holds a result.
  if (!outcome.unmet.empty()) {
    err << fmt::format("compcalc: the design misses the requirements: {}.\n", fmt::join(outcome.unmet, "; "));
    return 1;
  }
  if (job.report.results.empty()) {
    // A cut search has not shown that nothing passes, so that claim is dropped and the shortfall
    // stands alone.
    err << "compcalc: " << (outcome.timeLimitReached ? "" : "nothing meets the requirements. ")
        << outcome.shortfall << "\n";
    return 1;
  }
  if (outcome.timeLimitReached) err << cutNotice(job.output.timeLimit);
  return 0;
}

}  // namespace compcalc
