/*
 * Turns a recorded failure to create a report into the end of the run.
 */
#include "report_file.hpp"

#include "io_failure.hpp"
#include "program_messages.hpp"

namespace rc {

void createReportOrStop(TextChannel& report, std::string_view name) {
  createReportFile(report, name);
  if (takeIoError() != 0) stopOnReportCreationFailure();
}

}  // namespace rc
