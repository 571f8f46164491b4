// compcalc bom: one network choice per requirement of a board file, with the fewest distinct values.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

// --candidates N keeps, of a requirement with more passing candidates, the network values of its
// best N by its own ranking, each with every build: not needed for exactness (the value-set search
// takes every candidate and every build), it narrows a board to the designs a designer would see
// first; the board is then not proven.
constexpr std::size_t kMaxCandidateLimit = 1000000;

// --alternatives K: up to K optimal value sets, the best first.
constexpr std::size_t kMaxAlternatives = 100;

// The value-set search goes level by level; past this estimate of a level's nodes (one-part
// boards of five values and more, measured about 2e7 nodes a second) the integer program, started
// from the search's lower bound, is the faster tool on their short candidate lists.
constexpr double kMaxSearchLevelWork = 2e7;
// Past that estimate the program first takes kProgramFirstShare of the board's time left, at most
// kProgramFirstMost (the one-part benchmark board is proven in 0.15 s), then the search
// kSearchPastEstimateShare of what is left, and the program the rest, started from the search's board and
// bound: a level that the estimate overrates still ends in a proof. The one-part E12 boards of 50 dividers at
// 10 % reach their optimum of five or six values within seconds this way, where GLPK alone stopped at eight
// to thirteen.
constexpr double kProgramFirstShare = 0.1;
constexpr std::chrono::duration<double> kProgramFirstMost{1.0};
constexpr double kSearchPastEstimateShare = 0.5;

// The listings of a board take at most kListingShare of its time, requirement i of n ending by
// (i + 1)/n of it, the options made of them at most kOptionsShare of the rest and the search
// kSearchShare of what is left then: a board too large to list in time keeps the last of it for
// the search's fallback (a greedy board, which reads every option once). What is listed in a
// time grows with the threads, and the options and the fallback with it: the benchmark board on
// E96 with two parts, 15 threads, ends 1 % to 3 % before --time-limit 1 and 2 (with 0.8 of the
// time for the listings and the rest for the search it ended 10 % to 30 % after).
constexpr double kListingShare = 0.6;
constexpr double kOptionsShare = 0.5;
constexpr double kSearchShare = 0.6;

// --time-limit (cli/time_limit.hpp) bounds the whole work of a board: the searches of its
// requirements and the solve. Without it a board of 50 requirements runs for minutes; with it the
// best board found by then is printed, not proven the fewest values.

// runBom - the bom subcommand on the arguments after its name, the board "-" read from `in`.
// Returns the exit status: 0 with a bill of materials (the time limit may have cut its proof
// short, which `err` then says), 1 when some requirement has no passing candidate or the time
// limit came before every requirement had its candidates; throws UsageError (a bad option or board
// line, status 2) and HelpRequest as the other subcommands do, and InternalError when the solver's
// module cannot be loaded. A board that neither the search nor the solver can prove (too many
// values beside a checked requirement, or a failed solve) is the best found, which `err` says.
int runBom(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace compcalc
