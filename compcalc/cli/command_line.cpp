/*
 * Keeps a subcommand's options as a list of records that point at the caller's variables, and
 * turns that list into a CLI11 parser when the arguments arrive. The options are declared first;
 * parse then checks the arguments for unknown and repeated options, builds the parser and lets it
 * write through the stored pointers. Those variables must therefore outlive the last call to
 * parse. Failures and help requests leave as the tool's own exceptions, so callers need not know
 * CLI11.
 */
#include "compcalc/cli/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "compcalc/cli/job.hpp"
#include "compcalc/cli/option_listing.hpp"
#include "compcalc/cli/usage_error.hpp"

namespace compcalc {

CommandLine::CommandLine(std::string name, std::string description)
    : name_(std::move(name)), description_(std::move(description)) {}

void CommandLine::option(std::string name, std::optional<std::string>& text, std::string help,
                         std::string valueName) {
  // The initializers follow the field order of CommandOption. Of the last three, the pointers, the
  // one that fits the kind is set and the others stay null; parse relies on that when it
  // dereferences by kind.
  options_.push_back({CommandOption::Kind::value, std::move(name), std::move(help), std::move(valueName),
                      false, &text, nullptr, nullptr});
}

void CommandLine::repeated(std::string name, std::vector<std::string>& texts, std::string help,
                           std::string valueName) {
  options_.push_back({CommandOption::Kind::repeated, std::move(name), std::move(help), std::move(valueName),
                      false, nullptr, &texts, nullptr});
}

void CommandLine::flag(std::string name, bool& set, std::string help) {
  options_.push_back(
      {CommandOption::Kind::flag, std::move(name), std::move(help), {}, false, nullptr, nullptr, &set});
}

void CommandLine::positional(std::string name, std::optional<std::string>& text, std::string help,
                             bool required) {
  options_.push_back({CommandOption::Kind::positional,
                      std::move(name),
                      std::move(help),
                      {},
                      required,
                      &text,
                      nullptr,
                      nullptr});
}

void CommandLine::positionals(std::string name, std::vector<std::string>& texts, std::string help,
                              std::string valueName) {
  options_.push_back({CommandOption::Kind::positionals, std::move(name), std::move(help),
                      std::move(valueName), false, nullptr, &texts, nullptr});
}

void CommandLine::footer(std::string text) {
  footer_ = std::move(text);
}

namespace {

// Whether an argument is written as an option: "--name", "--name=VALUE" or "-x"; "-" (standard
// input) and negative numbers ("-5", "-.5") are values.
bool looksLikeOption(const std::string& argument) {
  // A bare "--" names no option, so it is left for the parser to deal with.
  if (argument.starts_with("--")) return argument.size() > 2;
  // The cast is needed because std::isalpha is undefined for a negative char, which a non-ASCII
  // byte can be.
  return argument.size() > 1 && argument[0] == '-' && std::isalpha(static_cast<unsigned char>(argument[1]));
}

}  // namespace

void CommandLine::refuseUnknownAndRepeated(const std::vector<std::string>& arguments) const {
  std::set<std::string> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Help is passed over here so that CLI11 meets it and raises CallForHelp.
    if (!looksLikeOption(argument) || argument == "--help" || argument == "-h") continue;
    const std::size_t equals = argument.find('=');
    // "--vin=5" gives "--vin"; without an equals sign, find returns npos and substr keeps the
    // whole argument.
    const std::string optionName = argument.substr(0, equals);
    const auto option = std::find_if(options_.begin(), options_.end(),
                                     [&](const CommandOption& known) { return known.name == optionName; });
    if (option == options_.end())
      throw UsageError{
          fmt::format("{}: unknown option {} (see compcalc {} --help)", name_, optionName, name_)};
    // insert reports false when the name is already in the set. Kinds other than value are not
    // counted here, so a repeated option may come again.
    if (option->kind == CommandOption::Kind::value && !given.insert(optionName).second)
      throw UsageError{optionName, "given twice"};
    // The value of "--name VALUE" is the next argument, whatever it looks like.
    const bool takesValue =
        option->kind == CommandOption::Kind::value || option->kind == CommandOption::Kind::repeated;
    // With "--name" as the last argument this steps past the end and the loop stops; the lacking
    // value is left for CLI11 to report.
    if (takesValue && equals == std::string::npos) ++i;
  }
}

void CommandLine::parse(const std::vector<std::string>& arguments) const {
  // The parser's own wording of these two is its own ("The following arguments were not
  // expected", "At Most 1 required but received 2"); the tool says them in its words.
  refuseUnknownAndRepeated(arguments);
  CLI::App app{description_, "compcalc " + name_};
  if (!footer_.empty()) app.footer(footer_);
  for (const CommandOption& option : options_) {
    CLI::Option* added = nullptr;
    switch (option.kind) {
      case CommandOption::Kind::value:
      case CommandOption::Kind::positional:
        added = app.add_option(option.name, *option.text, option.help);
        break;
      case CommandOption::Kind::repeated:
        // Each occurrence takes exactly one argument, so a word after "--name VALUE" is not
        // swallowed as a second value. TakeAll then keeps the values of all occurrences.
        added = app.add_option(option.name, *option.texts, option.help)
                    ->expected(1)
                    ->allow_extra_args(false)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        break;
      case CommandOption::Kind::positionals:
        added = app.add_option(option.name, *option.texts, option.help);
        break;
      case CommandOption::Kind::flag:
        added = app.add_flag(option.name, *option.set, option.help);
        break;
    }
    if (!option.valueName.empty()) added->type_name(option.valueName);
    if (option.required) added->required();
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so this handler must stay ahead of the next one, or
    // help would come out as a usage error.
    throw HelpRequest{app.help(), listOptions(*this)};
  } catch (const CLI::ParseError& error) {
    throw UsageError{name_ + ": " + error.what()};
  }
}

}  // namespace compcalc
