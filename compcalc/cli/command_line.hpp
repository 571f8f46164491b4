// A subcommand's command line as data: each option's name, help and the text it sets. The one
// parser (CLI11, used in command_line.cpp alone) reads the arguments into those texts and writes
// the help; the list of options is there for any other front end to read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace compcalc {

struct CommandOption {
  enum class Kind { value, repeated, flag, positional, positionals };
  Kind kind = Kind::value;
  std::string name;       // "--vin"; a positional's placeholder, "VALUE"
  std::string help;       // one line of --help
  std::string valueName;  // the placeholder of its value in --help, "V"; empty for the parser's own
  bool required = false;  // a positional that must be given
  std::optional<std::string>* text = nullptr;  // value and positional
  std::vector<std::string>* texts = nullptr;   // repeated and positionals
  bool* set = nullptr;                         // flag
};

class CommandLine {
 public:
  // `name` the subcommand's ("divider"; the usage line says "compcalc divider"), `description` the
  // help's first lines.
  CommandLine(std::string name, std::string description);

  // option - "--name VALUE" given at most once.
  void option(std::string name, std::optional<std::string>& text, std::string help,
              std::string valueName = {});
  // repeated - "--name VALUE" any number of times, in the order given.
  void repeated(std::string name, std::vector<std::string>& texts, std::string help, std::string valueName);
  // flag - "--name" without a value.
  void flag(std::string name, bool& set, std::string help);
  // positional - one argument without an option name.
  void positional(std::string name, std::optional<std::string>& text, std::string help,
                  bool required = false);
  // positionals - every argument without an option name.
  void positionals(std::string name, std::vector<std::string>& texts, std::string help,
                   std::string valueName);
  // footer - text after the options in --help.
  void footer(std::string text);

  const std::string& name() const { return name_; }
  const std::vector<CommandOption>& options() const { return options_; }

  // parse - sets the texts of the options among `arguments` (argv order); --help becomes a
  // HelpRequest, anything else the parser refuses a UsageError naming the command.
  void parse(const std::vector<std::string>& arguments) const;

 private:
  // refuseUnknownAndRepeated - a UsageError for the first option that is not this command's, or a
  // value option given twice.
  void refuseUnknownAndRepeated(const std::vector<std::string>& arguments) const;

  std::string name_;
  std::string description_;
  std::string footer_;
  std::vector<CommandOption> options_;
};

}  // namespace compcalc
