#include "compcalc/cli/job.hpp"

#include <ostream>

#include "compcalc/cli/file_replacement.hpp"
#include "compcalc/cli/standard_output.hpp"
#include "compcalc/cli/terminal_width.hpp"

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
  if (!job.report.results.empty()) job.report.drawing = job.draw(job.report.results.front());
  TableWidth width{job.output.wide, kTableColumns};
  if (!job.output.file) width.columns = terminalColumns(out).value_or(kTableColumns);
  writeReport(renderReport(job.report, job.output.format, width), job.output, out);
  if (job.report.results.empty()) {
    err << "compcalc: nothing meets the requirements. " << outcome.shortfall << "\n";
    return 1;
  }
  return 0;
}

}  // namespace compcalc
