// The subcommands of compcalc, registered in one list.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "compcalc/cli/job.hpp"

namespace compcalc {

struct Subcommand {
  std::string name;
  std::string summary;  // one line for `compcalc --help`
  // The parser of a searching subcommand (a board line can name it); empty for others.
  std::function<Job(const std::vector<std::string>&, const InheritedOptions&)> parse;
  // Runs the subcommand on the arguments after its name; returns the exit status and throws
  // UsageError or HelpRequest as the parsers do.
  std::function<int(const std::vector<std::string>&, std::ostream& out, std::ostream& err)> run;
};

// subcommands - every subcommand, in the order `compcalc --help` lists them.
const std::vector<Subcommand>& subcommands();

// findSubcommand - the subcommand called `name`, or nullptr.
const Subcommand* findSubcommand(const std::string& name);

// runCompcalc - the whole program on argv[1..]: --help, --version or a subcommand. Returns the exit status.
int runCompcalc(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace compcalc
