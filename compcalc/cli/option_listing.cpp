#include "compcalc/cli/option_listing.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "compcalc/cli/job.hpp"
#include "compcalc/cli/subcommands.hpp"

namespace compcalc {

namespace {

// The descriptions state their defaults in words, "the number of results (default 10)"; CLI11
// holds none of them, as every option is read as a text and converted later.
std::string defaultOf(const CLI::Option& option) {
  if (!option.get_default_str().empty()) return option.get_default_str();
  const std::string& description = option.get_description();
  const std::string opening = "(default ";
  const std::size_t start = description.find(opening);
  if (start == std::string::npos) return "";
  const std::size_t valueStart = start + opening.size();
  const std::size_t end = description.find_first_of(";)", valueStart);
  if (end == std::string::npos) return "";
  return description.substr(valueStart, end - valueStart);
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<OptionEntry> listOptions(const CLI::App& app) {
  std::vector<OptionEntry> entries;
  const CLI::Option* help = app.get_help_ptr();
  const auto options = app.get_options([help](const CLI::Option* option) { return option != help; });
  for (const bool positionals : {true, false}) {
    for (const CLI::Option* option : options) {
      if (option->get_positional() != positionals) continue;
      OptionEntry entry;
      entry.positional = positionals;
      entry.name = positionals ? lowerCase(option->get_name(true)) : option->get_lnames().front();
      entry.flag = !positionals && option->get_expected_max() == 0;
      if (!entry.flag) entry.valueName = option->get_type_name();
      entry.description = option->get_description();
      entry.defaultText = defaultOf(*option);
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::vector<OptionEntry> subcommandOptions(const Subcommand& subcommand) {
  std::istringstream in;
  std::ostringstream out, err;
  try {
    subcommand.run({"--help"}, in, out, err);
  } catch (const HelpRequest& help) {
    return help.options;
  }
  return {};
}

}  // namespace compcalc
