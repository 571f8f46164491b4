#include "compcalc/cli/job.hpp"

#include <fstream>
#include <ostream>

namespace compcalc {

void writeReport(const std::string& text, const OutputOptions& output, std::ostream& out) {
  if (!output.file) {
    out << text;
    return;
  }
  std::ofstream file(*output.file, std::ios::binary);
  file << text;
  file.close();
  if (!file) throw UsageError{"--output: \"" + *output.file + "\" cannot be written"};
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
