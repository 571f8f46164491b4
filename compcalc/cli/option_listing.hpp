// A subcommand's options as its command line defines them, for whatever shows them beside the
// help text (the served page's forms), so that no list of options is kept twice.
#pragma once

#include <string>
#include <vector>

namespace compcalc {

class CommandLine;

struct OptionEntry {
  std::string name;         // "vin" for --vin; a positional's name in lower case ("value")
  std::string valueName;    // "V", "MIN..MAX"; empty for a flag
  std::string description;  // the help text's words
  std::string defaultText;  // the "(default X)" of the description; often empty
  bool positional = false;
  bool flag = false;
  bool repeated = false;  // given any number of times (--target), or any number of positionals
};

// listOptions - every option of `commandLine`, positionals first, then in the help text's order.
std::vector<OptionEntry> listOptions(const CommandLine& commandLine);

}  // namespace compcalc
