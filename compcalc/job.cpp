/*
 * Runs one search, renders its report to a file or the output stream, and returns 0 with results
 * or 1 with none.
 */
#include "job.hpp"

#include <fstream>
#include <ostream>

namespace compcalc {

int runJob(Job job, std::ostream& out, std::ostream& err) {
  SearchOutcome outcome = job.search(job.output.top);
  job.report.results = std::move(outcome.results);
  job.report.shortfall = outcome.shortfall;
  if (!job.report.results.empty()) job.report.drawing = job.draw(job.report.results.front());
  const std::string text = renderReport(job.report, job.output.format);
  if (job.output.file) {
    std::ofstream file(*job.output.file, std::ios::binary);
    file << text;
    // Closing flushes the buffered text, so a full disk sets the failure state tested next; the
    // destructor would drop that error silently.
    file.close();
    if (!file) throw UsageError{"--output: \"" + *job.output.file + "\" cannot be written"};
  } else {
    out << text;
  }
  if (job.report.results.empty()) {
    err << "compcalc: nothing meets the requirements. " << job.report.shortfall << "\n";
    return 1;
  }
  return 0;
}

}  // namespace compcalc
