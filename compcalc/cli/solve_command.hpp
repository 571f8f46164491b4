// The solve subcommand: any formula of a few parts, searched exhaustively, accepted at worst case.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

// runSolve - compcalc solve on the arguments after its name; returns the exit status (0 results,
// 1 nothing meets the requirements) and throws UsageError, HelpRequest or, when the report cannot be
// written, OutputError.
int runSolve(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace compcalc
