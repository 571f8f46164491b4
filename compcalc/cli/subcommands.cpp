#include "compcalc/cli/subcommands.hpp"

#include <fmt/format.h>

#include <ostream>

#include "compcalc/bom/command.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc {

namespace {

// A searching subcommand: parse, then run the job.
Subcommand searching(std::string name, std::string summary,
                     Job (*parse)(const std::vector<std::string>&, const InheritedOptions&)) {
  return Subcommand{std::move(name), std::move(summary), parse,
                    [parse](const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
                      return runJob(parse(arguments, InheritedOptions{}), out, err);
                    }};
}

const std::string kVersion = "compcalc 1.0.0";

std::string programHelp() {
  std::string text =
      "compcalc - standard component values for dividers, regulators, timers and single values,\n"
      "guaranteed over the tolerances, best first.\n\n"
      "Usage: compcalc SUBCOMMAND [OPTIONS]\n"
      "       compcalc SUBCOMMAND --help\n"
      "       compcalc --version\n\n"
      "Subcommands:\n";
  for (const Subcommand& subcommand : subcommands())
    text += fmt::format("  {:<11}{}\n", subcommand.name, subcommand.summary);
  text += "\nExit status: 0 results, 1 nothing meets the requirements, 2 usage error.\n";
  return text;
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> all = {
      searching("divider", "the upper and lower networks of a voltage divider", parseDividerJob),
      searching("regulator", "the feedback divider of an adjustable regulator", parseRegulatorJob),
      searching("timing", "resistors and a capacitor for a rectangular signal (steered or 555)",
                parseTimingJob),
      searching("value", "the networks nearest to one resistance or capacitance", parseValueJob),
      {"bom", "one set of values, the fewest, for a whole board of requirements", nullptr, runBom},
  };
  return all;
}

const Subcommand* findSubcommand(const std::string& name) {
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

int runCompcalc(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    if (arguments.empty()) throw UsageError{"a subcommand is required; see compcalc --help"};
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h") {
      out << programHelp();
      return 0;
    }
    if (first == "--version") {
      out << kVersion << "\n";
      return 0;
    }
    const Subcommand* subcommand = findSubcommand(first);
    if (!subcommand) throw UsageError{"\"" + first + "\" is not a subcommand; see compcalc --help"};
    return subcommand->run(std::vector<std::string>(arguments.begin() + 1, arguments.end()), out, err);
  } catch (const HelpRequest& help) {
    out << help.text;
    return 0;
  } catch (const UsageError& error) {
    err << "compcalc: " << error.message << "\n";
    return 2;
  }
}

}  // namespace compcalc
