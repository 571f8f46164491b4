#include "compcalc/serve/api.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <sstream>

#include "compcalc/bom/board_file.hpp"
#include "compcalc/cli/check_command.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/program.hpp"
#include "compcalc/serve/api_arguments.hpp"

namespace compcalc {

namespace {

ProgramOutput runProgram(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  ProgramOutput output;
  output.status = runCompcalc(arguments, in, out, err);
  output.out = std::move(out).str();
  output.err = std::move(err).str();
  return output;
}

// The message of a run's standard error without the program's name and the line's end; a board,
// which the API gives on standard input, is named "board".
std::string messageOf(const std::string& err) {
  std::string message = err;
  const std::string prefix = "compcalc: ";
  if (message.starts_with(prefix)) message.erase(0, prefix.size());
  const std::string standardInput = boardFileName("-") + ":";
  if (message.starts_with(standardInput))
    message.replace(0, standardInput.size(), std::string(kBoardKey) + ":");
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

// Exit statuses of a search: 0 results, 1 none passes (a report all the same, with its shortfall),
// 2 usage error. A board that fails prints no report, only a line per requirement that nothing
// meets: the API makes those lines the shortfall of an empty report.
// takesTimeLimit - whether the form's search takes --time-limit and the request left it out.
bool takesTimeLimit(const ServedForm& form, const ApiCommand& command) {
  const bool takes = std::any_of(form.options.begin(), form.options.end(),
                                 [](const OptionEntry& option) { return option.name == "time-limit"; });
  return takes && std::none_of(command.arguments.begin(), command.arguments.end(),
                               [](const std::string& word) { return word.starts_with("--time-limit"); });
}

// Of the time left before --timeout, the share a search without its own --time-limit gets, so
// that it ends cut and marked, with the best it found, before the 504 (a search ends within a few
// milliseconds of its limit).
constexpr double kShareBeforeTimeout = 0.8;

// limitToTimeout - `arguments` with a --time-limit of kShareBeforeTimeout of what is left until
// `deadline`, among the options (before the positionals that may follow "--"); none when less than
// a millisecond is left, as the 504 then comes first anyway.
void limitToTimeout(std::vector<std::string>& arguments, SearchPool::Clock::time_point deadline) {
  const double left =
      std::chrono::duration<double>(deadline - SearchPool::Clock::now()).count() * kShareBeforeTimeout;
  if (!(left >= 0.001)) return;
  const auto positionals = std::find(arguments.begin(), arguments.end(), "--");
  arguments.insert(positionals, fmt::format("--time-limit={:.3f}", left));
}

// busy - 503 for a server that has no room now for a search: `why`, and a second before a retry.
ApiAnswer busy(const std::string& why) {
  return {503, errorBody(why + "; try again shortly"), kJsonType, 1};
}

ApiAnswer answerOf(const ServedForm& form, const ProgramOutput& output, const std::string& format) {
  // What prints a listing instead of a report (solve --template list) is for the command line; a
  // report opens with "{", or in CSV with a header of several columns.
  const bool csv = format == "csv";
  const bool printsReport = csv ? output.out.substr(0, output.out.find('\n')).find(',') != std::string::npos
                                : output.out.starts_with("{");
  if (output.status == 0 && !printsReport)
    return {400, errorBody("this request prints a listing, not a report; run it on the command line")};
  // A board that fails prints no CSV either.
  if (csv && output.status <= 1) return {200, output.out, "text/csv; charset=utf-8"};
  if (output.status == 0) return {200, output.out};
  if (output.status == 1) {
    if (!output.out.empty()) return {200, output.out};
    std::string shortfall;
    std::istringstream lines(output.err);
    for (std::string line; std::getline(lines, line);) {
      if (!shortfall.empty()) shortfall += '\n';
      shortfall += messageOf(line);
    }
    const nlohmann::json report = {{"command", "compcalc " + fmt::format("{}", fmt::join(form.words, " "))},
                                   {"results", nlohmann::json::array()},
                                   {"shortfall", shortfall}};
    // As --format json writes a report.
    return {200, report.dump(2) + "\n"};
  }
  if (output.status == 2) return {400, errorBody(messageOf(output.err))};
  // Alone, no search the command line accepts runs out: the searches in progress share one budget.
  if (output.status == kOutOfMemoryStatus)
    return busy("the memory for searches is taken by the searches in progress");
  return {500, errorBody(messageOf(output.err))};
}

// The request's JSON, its nesting bounded before it is built: whatever the request, the parser's
// and the answer's work is then linear in its size. Throws UsageError.
nlohmann::json readRequest(const std::string& body) {
  struct TooDeep {};
  const nlohmann::json::parser_callback_t bounded = [](int depth, nlohmann::json::parse_event_t,
                                                       const nlohmann::json&) {
    if (depth > kMaxRequestDepth) throw TooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(body.empty() ? "{}" : body, bounded);
  } catch (const TooDeep&) {
    throw UsageError{fmt::format("the request nests more than {} lists and objects", kMaxRequestDepth)};
  } catch (const nlohmann::json::out_of_range&) {
    throw UsageError{"the request holds a number out of range"};
  } catch (const nlohmann::json::exception&) {
    throw UsageError{"the request is not JSON"};
  }
}

// The form of the command line that `words` start, its options read from the parser its --help
// runs.
ServedForm servedForm(std::vector<std::string> words, std::string summary) {
  ServedForm form{fmt::format("{}", fmt::join(words, "/")), std::move(words), std::move(summary), {}};
  const Subcommand* subcommand = findSubcommand(form.words.front());
  assert(subcommand);
  std::vector<std::string> help(form.words.begin() + 1, form.words.end());
  help.push_back("--help");
  std::istringstream in;
  std::ostringstream out, err;
  try {
    subcommand->run(help, in, out, err);
  } catch (const HelpRequest& request) {
    form.options = request.options;
    // A circuit's summary is its help's first line.
    if (form.summary.empty()) form.summary = request.text.substr(0, request.text.find_first_of(".\n"));
  }
  return form;
}

}  // namespace

std::string errorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump() + "\n";
}

Api::Api(SearchPool& pool, std::chrono::milliseconds timeout)
    : pool_(pool),
      timeout_(timeout),
      version_{200, nlohmann::json{{"version", messageOf(runProgram({"--version"}).out)}}.dump() + "\n"} {
  assert(timeout.count() >= 1 && timeout <= std::chrono::hours(1));
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == "serve") continue;
    if (subcommand.name != "check") {
      forms_.push_back(servedForm({subcommand.name}, subcommand.summary));
      continue;
    }
    for (const CheckCircuit& circuit : checkCircuits())
      forms_.push_back(servedForm({"check", circuit.name}, ""));
  }
}

const ServedForm* Api::served(const std::string& name) const {
  const auto form =
      std::find_if(forms_.begin(), forms_.end(), [&name](const ServedForm& f) { return f.name == name; });
  return form == forms_.end() ? nullptr : &*form;
}

Api::Search Api::search(const std::string& name, const std::string& body,
                        SearchPool::Clock::time_point arrival, Answered answered) {
  const ServedForm* form = served(name);
  if (!form) {
    answered({404, errorBody("\"" + name + "\" is not a served subcommand")});
    return nullptr;
  }
  ApiCommand command;
  try {
    command = apiCommand(form->words, readRequest(body), form->options);
  } catch (const UsageError& error) {
    answered({400, errorBody(error.message)});
    return nullptr;
  }
  const std::string timeout = formatSi(std::chrono::duration<double>(timeout_).count(), Unit::second);
  const auto settled = [form, timeout, format = command.format, answered = std::move(answered)](
                           SearchPool::Ending ending, ProgramOutput output) {
    switch (ending) {
      case SearchPool::Ending::done:
        answered(answerOf(*form, output, format));
        return;
      case SearchPool::Ending::overran:
        answered({504, errorBody("the search took longer than the time limit of " + timeout +
                                 " (--timeout) from the request's arrival and was stopped; fewer parts "
                                 "per network or a narrower range search faster")});
        return;
      case SearchPool::Ending::queueFull:
        answered(busy("every search worker is busy and the queue of waiting searches is full"));
        return;
      case SearchPool::Ending::stopped:
        answered({503, errorBody("the server is stopping")});
        return;
      case SearchPool::Ending::calledOff:
        return;
    }
  };
  const auto deadline = arrival + timeout_;
  const bool timed = takesTimeLimit(*form, command);
  return pool_.start(
      [command, deadline, timed] {
        std::vector<std::string> arguments = command.arguments;
        if (timed) limitToTimeout(arguments, deadline);
        return runProgram(arguments, command.input);
      },
      deadline, settled);
}

}  // namespace compcalc
