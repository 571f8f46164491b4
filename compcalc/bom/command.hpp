// compcalc bom: one network choice per requirement of a board file, with the fewest distinct values.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

// runBom - the bom subcommand on the arguments after its name. Returns the exit status: 0 with a
// bill of materials, 1 when some requirement has no passing candidate; throws UsageError (a bad
// option or board line, status 2) and HelpRequest as the other subcommands do.
int runBom(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace compcalc
