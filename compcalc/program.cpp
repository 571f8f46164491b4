#include "compcalc/program.hpp"

#include <fmt/format.h>

#include <new>
#include <optional>
#include <ostream>
#include <utility>

#include "compcalc/bom/command.hpp"
#include "compcalc/cli/check_command.hpp"
#include "compcalc/cli/internal_error.hpp"
#include "compcalc/cli/output_error.hpp"
#include "compcalc/cli/searching_subcommands.hpp"
#include "compcalc/cli/solve_command.hpp"
#include "compcalc/cli/standard_output.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/utf8.hpp"
#ifdef COMPCALC_SERVE
#include "compcalc/serve/serve_command.hpp"
#endif

namespace compcalc {

namespace {

// A searching subcommand: parse, then run the job, its time limit counted from before the parse.
Subcommand searching(const SearchingSubcommand& subcommand) {
  return Subcommand{subcommand.name, subcommand.summary,
                    [parse = subcommand.parse](const std::vector<std::string>& arguments, std::istream&,
                                               std::ostream& out, std::ostream& err) {
                      const Deadline::Clock::time_point start = Deadline::Clock::now();
                      Job job = parse(arguments, InheritedOptions{});
                      job.start = start;
                      return runJob(std::move(job), out, err);
                    }};
}

// The project's version, from CMake.
const std::string kVersion = "compcalc " COMPCALC_VERSION;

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
  text +=
      "\nExit status: 0 results, 1 nothing meets the requirements (or the time limit came first),\n"
      "2 usage error, 3 out of memory, 4 the report could not be written, 5 internal error; 128+N when\n"
      "signal N ended it.\n";
  return text;
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
  // Built once, on the first call, and not changed afterwards, so the pointers findSubcommand
  // hands out stay valid. The order of the insertions is the order of the help.
  static const std::vector<Subcommand> all = [] {
    std::vector<Subcommand> list;
    for (const SearchingSubcommand& subcommand : searchingSubcommands())
      list.push_back(searching(subcommand));
    list.push_back(
        {"solve", "any formula of a few resistors and capacitors, such as 'G = 1 + R2/R1'", runSolve});
    list.push_back({"bom", "one set of values, the fewest, for a whole board of requirements", runBom});
#ifdef COMPCALC_SERVE
    list.push_back(
        {"serve", "these subcommands as a page in the browser and a JSON API, on this machine", runServe});
#endif
    list.push_back(
        {"check", "one divider, regulator or timer of given networks, as a search would show it", runCheck});
    return list;
  }();
  return all;
}

// The match is exact, with no abbreviations and no folding of case.
const Subcommand* findSubcommand(const std::string& name) {
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

namespace {

// Every argument must be UTF-8 text; the first that is not is refused with the option it belongs
// to: "--name=TEXT", the option before it, or its place on the command line.
void requireUtf8Arguments(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!firstNonUtf8Byte(argument)) continue;
    const auto quoted = [](std::string_view text) {
      return fmt::format("\"{}\" is not UTF-8 text", printableText(text));
    };
    const std::size_t equals = argument.find('=');
    // The name before the equals sign must itself be UTF-8 to be shown as the option. For
    // "--name=" followed by the byte FF the error names --name and quotes only the value, as
    // "\xFF".
    if (argument.starts_with("--") && equals != std::string::npos &&
        !firstNonUtf8Byte(argument.substr(0, equals)))
      throw UsageError{argument.substr(0, equals), quoted(std::string_view(argument).substr(equals + 1))};
    // The preceding argument has already passed the check in an earlier turn of the loop, so it
    // can be named as it stands.
    if (i > 0 && arguments[i - 1].starts_with("-") && !argument.starts_with("-"))
      throw UsageError{arguments[i - 1], quoted(argument)};
    // Counted from 1, with the subcommand itself as argument 1.
    throw UsageError{fmt::format("argument {}", i + 1), quoted(argument)};
  }
}

int runArguments(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                 std::ostream& err) {
  // This comes before anything else, so that the lookup and the subcommands' parsers only receive
  // UTF-8 arguments.
  requireUtf8Arguments(arguments);
  if (arguments.empty()) throw UsageError{"a subcommand is required; see compcalc --help"};
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h") {
    writeStandardOutput(out, programHelp());
    return 0;
  }
  if (first == "--version") {
    writeStandardOutput(out, kVersion + "\n");
    return 0;
  }
  const Subcommand* subcommand = findSubcommand(first);
  if (!subcommand) throw UsageError{"\"" + first + "\" is not a subcommand; see compcalc --help"};
  // Uncaught here, a HelpRequest would end in one of runCompcalc's error handlers instead of
  // status 0. The text is moved out of the exception and written once the handler is over.
  std::optional<HelpRequest> help;
  try {
    // Skipping the first element is valid because an empty list was refused above.
    return subcommand->run(std::vector<std::string>(arguments.begin() + 1, arguments.end()), in, out, err);
  } catch (HelpRequest& request) {
    help = std::move(request);
  }
  writeStandardOutput(out, help->text);
  return 0;
}

}  // namespace

int runCompcalc(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                std::ostream& err) {
  // The guard of the whole program: every way out is a message on standard error and a status
  // the manual lists. Messages are made printable, so no byte that is not UTF-8 reaches a terminal.
  try {
    // The order of the handlers matters: std::bad_alloc derives from std::exception, so behind the
    // general handler it would be reported as an internal error.
    return runArguments(arguments, in, out, err);
  } catch (const UsageError& error) {
    err << "compcalc: " << printableText(error.message) << "\n";
    return kUsageErrorStatus;
  } catch (const OutputError& error) {
    err << "compcalc: " << printableText(error.what()) << "\n";
    return kOutputErrorStatus;
  } catch (const std::bad_alloc&) {
    // Nothing here allocates: the text goes to the unbuffered standard error as it is.
    err << "compcalc: out of memory\n";
    return kOutOfMemoryStatus;
  } catch (const std::exception& fault) {
    // InternalError, and whatever else a fault of the program throws.
    err << "compcalc: internal error: " << printableText(fault.what()) << "\n";
    return kInternalErrorStatus;
  } catch (...) {
    // An exception of unknown type has no text to show, so the message stays general.
    err << "compcalc: internal error\n";
    return kInternalErrorStatus;
  }
}

}  // namespace compcalc
