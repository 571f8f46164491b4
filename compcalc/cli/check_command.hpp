// `compcalc check CIRCUIT`: one design already drawn up (its networks written as the results write
// them), worked out as a search would print it had it found that design.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compcalc/cli/job.hpp"

namespace compcalc {

// Whether a subcommand's parser builds a search or a check of given networks.
enum class JobMode { search, check };

// parseDividerCheck, parseRegulatorCheck - the job of the arguments after "check divider" or
// "check regulator": the divider's or regulator's options with --upper and --lower NETWORK, and
// --vout optional (the nominal output by default).
Job parseDividerCheck(const std::vector<std::string>& arguments);
Job parseRegulatorCheck(const std::vector<std::string>& arguments);

// parseTimingCheck - "check timing": the timing options with --r1, --r0 (--ra, --rb for the 555)
// and --c NETWORK; the times are required.
Job parseTimingCheck(const std::vector<std::string>& arguments);

// A circuit check takes: its name after "check" and the parser of the arguments after that.
struct CheckCircuit {
  std::string name;
  Job (*parse)(const std::vector<std::string>& arguments);
};

// checkCircuits - divider, regulator and timing, in the order the help lists them.
const std::vector<CheckCircuit>& checkCircuits();

// runCheck - the arguments after "check": the circuit's name, then its options.
int runCheck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace compcalc
