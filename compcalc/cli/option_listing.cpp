/*
 * Turns a command line's option definitions into plain entries for display. listOptions copies
 * names and help texts, derives the flags from each option's kind, and takes the default out of
 * the help's wording, so rewording a help text can change or empty defaultText.
 */
#include "compcalc/cli/option_listing.hpp"

#include <algorithm>
#include <cctype>

#include "compcalc/cli/command_line.hpp"

namespace compcalc {

namespace {

// The help states a default in words, "the number of results (default 10)", as every option is
// read as a text and its default applied when it is converted.
std::string defaultOf(const std::string& help) {
  const std::string opening = "(default ";
  const std::size_t start = help.find(opening);
  if (start == std::string::npos) return "";
  const std::size_t valueStart = start + opening.size();
  // In "the number of results (default 10)" the opening starts at 22, the value at 31 and the ")"
  // is at 33, which gives "10". A ";" ends the value too, so "(default 10; at least 1)" also gives
  // "10".
  const std::size_t end = help.find_first_of(";)", valueStart);
  if (end == std::string::npos) return "";
  return help.substr(valueStart, end - valueStart);
}

std::string lowerCase(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool positional(const CommandOption& option) {
  return option.kind == CommandOption::Kind::positional || option.kind == CommandOption::Kind::positionals;
}

}  // namespace

std::vector<OptionEntry> listOptions(const CommandLine& commandLine) {
  std::vector<OptionEntry> entries;
  // Two passes put the positionals first and keep the definition order within each group.
  for (const bool positionals : {true, false}) {
    for (const CommandOption& option : commandLine.options()) {
      if (positional(option) != positionals) continue;
      OptionEntry entry;
      entry.positional = positionals;
      // "--vin" becomes "vin"; an option's name needs a character other than "-", as substr throws
      // when none is found.
      entry.name =
          positionals ? lowerCase(option.name) : option.name.substr(option.name.find_first_not_of('-'));
      entry.flag = option.kind == CommandOption::Kind::flag;
      entry.repeated =
          option.kind == CommandOption::Kind::repeated || option.kind == CommandOption::Kind::positionals;
      entry.valueName = option.valueName;
      entry.description = option.help;
      entry.defaultText = defaultOf(option.help);
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace compcalc
