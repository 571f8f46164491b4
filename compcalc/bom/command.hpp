// compcalc bom: one network choice per requirement of a board file, with the fewest distinct values.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

// The solve time grows steeply with the candidates per requirement (measured on the benchmark
// board of eight: 30 ms for the whole run at 10, 0.3 s at 15, 1.5 s at 20, 5 s at 30), so the default
// keeps such a board interactive; --candidates raises it, up to a count whose searches and program
// still fit in memory, where proof over more candidates is worth the wait.
constexpr std::size_t kDefaultCandidateLimit = 10;
constexpr std::size_t kMaxCandidateLimit = 1000;

// --time-limit bounds the whole work of a board, in seconds: the searches of its requirements and
// the solve. Without it a board of 50 requirements runs for minutes; with it the best board found
// by then is printed, not proven the fewest values. At most an hour.
constexpr double kDefaultTimeLimit = 10;
constexpr double kMaxTimeLimit = 3600;

// runBom - the bom subcommand on the arguments after its name, the board "-" read from `in`.
// Returns the exit status: 0 with a bill of materials (the time limit may have cut its proof
// short, which `err` then says), 1 when some requirement has no passing candidate or the time
// limit came before every requirement had its candidates; throws UsageError (a bad option or board
// line, status 2) and HelpRequest as the other subcommands do, and InternalError when the solver
// fails.
int runBom(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace compcalc
