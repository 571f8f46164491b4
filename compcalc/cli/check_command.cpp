/*
 * Picks the circuit named by the first argument and hands the arguments after it to that circuit's
 * parser, then runs the job it returns. One table ties the names to the parsers. The help text and
 * the two error messages spell the circuits out by hand, so a new circuit has to be added there as
 * well.
 */
#include "compcalc/cli/check_command.hpp"

#include <ostream>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

namespace {

constexpr const char* kHelp =
    "compcalc check - one design of given networks, its row and drawing as a search prints them.\n\n"
    "Usage: compcalc check divider --vin V --upper NETWORK --lower NETWORK [--vout V] [OPTIONS]\n"
    "       compcalc check regulator --vref V --upper NETWORK --lower NETWORK [--vout V] [OPTIONS]\n"
    "       compcalc check timing --frequency F --duty D --r1 NETWORK --r0 NETWORK --c NETWORK [OPTIONS]\n"
    "       compcalc check timing --circuit 555 ... --ra NETWORK --rb NETWORK --c NETWORK\n"
    "       compcalc check CIRCUIT --help\n\n"
    "NETWORK is written as the results write it: 4k7, 1k+4k7, 4k7+(10k||22k).\n";

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<CheckCircuit>& checkCircuits() {
  static const std::vector<CheckCircuit> circuits = {
      {"divider", parseDividerCheck}, {"regulator", parseRegulatorCheck}, {"timing", parseTimingCheck}};
  return circuits;
}

int runCheck(const std::vector<std::string>& arguments, std::istream&, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) throw UsageError{"check: a circuit is required: divider, regulator or timing"};
  const std::string& circuit = arguments.front();
  // Help is answered here when it comes first; in "divider --help" it goes on to the divider's
  // parser.
  if (circuit == "--help" || circuit == "-h") {
    out << kHelp;
    return 0;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  for (const CheckCircuit& known : checkCircuits()) {
    if (known.name == circuit) return runJob(known.parse(rest), out, err);
  }
  throw UsageError{"check: \"" + circuit + "\" is not divider, regulator or timing"};
}

}  // namespace compcalc
