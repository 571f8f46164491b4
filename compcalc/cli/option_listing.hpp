// A subcommand's options as its CLI11 definitions give them, for whatever shows them beside the
// help text (the served page's forms), so that no list of options is kept twice.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace compcalc {

struct Subcommand;

struct OptionEntry {
  std::string name;         // "vin" for --vin; a positional's name in lower case ("value")
  std::string valueName;    // "V", "MIN..MAX"; empty for a flag
  std::string description;  // the help text's words
  std::string defaultText;  // the "(default X)" of the description, or CLI11's default; often empty
  bool positional = false;
  bool flag = false;
};

// listOptions - every option of `app` but --help, in the help text's order (positionals first).
std::vector<OptionEntry> listOptions(const CLI::App& app);

// subcommandOptions - the options of `subcommand`, read from the parser its --help runs.
std::vector<OptionEntry> subcommandOptions(const Subcommand& subcommand);

}  // namespace compcalc
