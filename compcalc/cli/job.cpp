#include "compcalc/cli/job.hpp"

#include <ostream>

#include "compcalc/cli/file_replacement.hpp"
#include "compcalc/cli/standard_output.hpp"

namespace compcalc {

void writeReport(const std::string& text, const OutputOptions& output, std::ostream& out) {
  if (output.file) {
    replaceFile(*output.file, text);
  } else {
    writeStandardOutput(out, text);
  }
}

int runJob(Job job, std::ostream& out, std::ostream& err) {
  SearchOutcome outcome = job.search(job.output.top);
  job.report.results = std::move(outcome.results);
  job.report.shortfall = outcome.shortfall;
  if (!job.report.results.empty()) job.report.drawing = job.draw(job.report.results.front());
  writeReport(renderReport(job.report, job.output.format), job.output, out);
  if (job.report.results.empty()) {
    err << "compcalc: nothing meets the requirements. " << job.report.shortfall << "\n";
    return 1;
  }
  return 0;
}

}  // namespace compcalc
