#include "compcalc/serve/api.hpp"

#include <cassert>
#include <sstream>

#include "compcalc/cli/job.hpp"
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

// The message of a run's standard error without the program's name and the line's end.
std::string messageOf(const std::string& err) {
  std::string message = err;
  const std::string prefix = "compcalc: ";
  if (message.starts_with(prefix)) message.erase(0, prefix.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

// Exit statuses of a search: 0 results, 1 none passes (a report all the same, whose shortfall the
// command line gives on standard error and the API in the report), 2 usage error.
ApiAnswer answerOf(const ProgramOutput& output) {
  if (output.status == 0) return {200, output.out};
  if (output.status == 1) {
    nlohmann::json report = nlohmann::json::parse(output.out, nullptr, false);
    if (report.is_object()) {
      report["shortfall"] = messageOf(output.err);
      // As --format json writes a report.
      return {200, report.dump(2) + "\n"};
    }
    return {200, output.out};
  }
  if (output.status == 2) return {400, errorBody(messageOf(output.err))};
  return {500, errorBody(messageOf(output.err))};
}

// The options of `subcommand`, read from the command line its --help parses.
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

}  // namespace

std::string errorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump() + "\n";
}

Api::Api(SearchPool& pool, std::chrono::milliseconds timeout) : pool_(pool), timeout_(timeout) {
  assert(timeout.count() >= 1 && timeout <= std::chrono::hours(1));
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name != "serve") options_.emplace(subcommand.name, subcommandOptions(subcommand));
  }
}

bool Api::served(const std::string& name) const {
  return options_.contains(name);
}

ApiAnswer Api::search(const std::string& name, const std::string& body) {
  const auto options = options_.find(name);
  if (options == options_.end()) return {404, errorBody("\"" + name + "\" is not a served subcommand")};
  ApiCommand command;
  try {
    const nlohmann::json request = nlohmann::json::parse(body.empty() ? "{}" : body);
    command = apiCommand(name, request, options->second);
  } catch (const nlohmann::json::parse_error&) {
    return {400, errorBody("the request is not JSON")};
  } catch (const UsageError& error) {
    return {400, errorBody(error.message)};
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  SearchPool::Outcome outcome =
      pool_.run([command] { return runProgram(command.arguments, command.input); }, deadline);
  const std::string timeout = formatSi(std::chrono::duration<double>(timeout_).count(), Unit::second);
  switch (outcome.wait) {
    case SearchPool::Wait::done:
      return answerOf(outcome.output);
    case SearchPool::Wait::neverStarted:
      return {503, errorBody("every search worker stayed busy for the time limit of " + timeout +
                             " (--timeout); try again later")};
    case SearchPool::Wait::overran:
      break;
  }
  return {504, errorBody("the search took longer than the time limit of " + timeout +
                         " (--timeout) and was abandoned; fewer parts per network or a narrower range "
                         "search faster")};
}

ApiAnswer Api::version() const {
  const ProgramOutput output = runProgram({"--version"});
  return {200, nlohmann::json{{"version", messageOf(output.out)}}.dump() + "\n"};
}

}  // namespace compcalc
