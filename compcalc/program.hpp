// The program: every subcommand of compcalc in one list, --help, --version and the guard that
// turns whatever a run throws into a message and an exit status.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

struct Subcommand {
  std::string name;
  std::string summary;  // one line for `compcalc --help`
  // Runs the subcommand on the arguments after its name, reading `in` where it reads standard
  // input; returns the exit status and throws UsageError or HelpRequest as the parsers do.
  std::function<int(const std::vector<std::string>&, std::istream& in, std::ostream& out, std::ostream& err)>
      run;
};

// subcommands - the searching subcommands, solve, then bom, in the order `compcalc --help` lists them.
const std::vector<Subcommand>& subcommands();

// findSubcommand - the subcommand called `name`, or nullptr.
const Subcommand* findSubcommand(const std::string& name);

// The exit statuses besides 0 (results), 1 (nothing meets the requirements) and
// kInternalErrorStatus (cli/internal_error.hpp).
inline constexpr int kUsageErrorStatus = 2;
inline constexpr int kOutOfMemoryStatus = 3;
inline constexpr int kOutputErrorStatus = 4;  // standard output or --output could not be written

// runCompcalc - the whole program on argv[1..]: --help, --version or a subcommand, with `in` as
// its standard input. Returns the exit status; nothing it throws escapes.
int runCompcalc(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                std::ostream& err);

}  // namespace compcalc
