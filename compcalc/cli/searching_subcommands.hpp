// The subcommands that search for networks, registered in one list: `compcalc --help` lists them
// and a board line names the ones that are board requirements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compcalc/cli/job.hpp"

namespace compcalc {

struct SearchingSubcommand {
  std::string name;
  std::string summary;  // one line for `compcalc --help`
  // The job of the arguments after the name; throws UsageError and HelpRequest.
  Job (*parse)(const std::vector<std::string>& arguments, const InheritedOptions& inherited) = nullptr;
  // Whether a board line may name it: a requirement has a window (--accuracy) its worst case must
  // stay inside, which a nearest value has not.
  bool boardRequirement = false;
};

// searchingSubcommands - every searching subcommand, in the order `compcalc --help` lists them.
const std::vector<SearchingSubcommand>& searchingSubcommands();

// findBoardRequirement - the board requirement called `name`, or nullptr.
const SearchingSubcommand* findBoardRequirement(std::string_view name);

// boardRequirementNames - their names for a message: "divider, regulator or timing".
std::string boardRequirementNames();

}  // namespace compcalc
