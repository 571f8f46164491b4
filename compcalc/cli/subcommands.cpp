/*
 * Maps the first program argument to a subcommand and turns its outcome into an exit status. A
 * single list, built on first use, serves both the help text and the lookup, so an entry added
 * there shows up in both. Searching subcommands are wrapped so that their arguments become a job
 * that is then run, while bom supplies its own function. Requests for help, usage faults and
 * internal errors arrive as exceptions and are turned into text and a status in one place.
 */
#include "compcalc/cli/subcommands.hpp"

#include <fmt/format.h>

#include <ostream>

#include "compcalc/bom/command.hpp"
#include "compcalc/cli/internal_error.hpp"
#include "compcalc/cli/searching_subcommands.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc {

namespace {

// A searching subcommand: parse, then run the job.
Subcommand searching(const SearchingSubcommand& subcommand) {
  // The parser is copied into the closure because the returned entry is stored and may be called
  // long after this reference is gone.
  return Subcommand{subcommand.name, subcommand.summary,
                    [parse = subcommand.parse](const std::vector<std::string>& arguments, std::istream&,
                                               std::ostream& out, std::ostream& err) {
                      // Started from the command line there is no board to take defaults from,
                      // hence the empty inherited options.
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
  // Names are padded to 11 columns to line up the summaries; a longer name would push its own
  // summary out of line.
  for (const Subcommand& subcommand : subcommands())
    text += fmt::format("  {:<11}{}\n", subcommand.name, subcommand.summary);
  text += "\nExit status: 0 results, 1 nothing meets the requirements, 2 usage error.\n";
  return text;
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
  // Built once and kept until the program ends, which is what keeps the pointers from
  // findSubcommand valid.
  static const std::vector<Subcommand> all = [] {
    std::vector<Subcommand> list;
    for (const SearchingSubcommand& subcommand : searchingSubcommands())
      list.push_back(searching(subcommand));
    list.push_back({"bom", "one set of values, the fewest, for a whole board of requirements", runBom});
    return list;
  }();
  return all;
}

const Subcommand* findSubcommand(const std::string& name) {
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

int runCompcalc(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                std::ostream& err) {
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
    // The subcommand's own name is dropped, so its parser sees just what follows it.
    return subcommand->run(std::vector<std::string>(arguments.begin() + 1, arguments.end()), in, out, err);
  } catch (const HelpRequest& help) {
    out << help.text;
    return 0;
  } catch (const UsageError& error) {
    err << "compcalc: " << error.message << "\n";
    return 2;
  } catch (const InternalError& fault) {
    err << "compcalc: internal error: " << fault.what() << "\n";
    return kInternalErrorStatus;
  }
}

}  // namespace compcalc
