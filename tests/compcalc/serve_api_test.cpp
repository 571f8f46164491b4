// compcalc serve over loopback: the real program, its JSON API against the command line's own
// output, every error answer, the time limit, the stop by a signal, and a burst of requests.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "program_run.hpp"
#include "serve_client.hpp"
#include "serve_process.hpp"

namespace compcalc::testing {
namespace {

using rc::testing::ProgramRun;
using rc::testing::runCompcalc;

using Clock = std::chrono::steady_clock;

using rc::testing::kAddressSanitizer;

std::optional<HttpAnswer> post(const ServeProcess& server, const std::string& path, const std::string& body) {
  return compcalc::testing::post(server.port(), path, body);
}

// The command line's message for a usage error, as the API words it.
std::string commandLineError(const std::vector<std::string>& arguments) {
  const ProgramRun run = runCompcalc(arguments);
  // The checks are EXPECT because an ASSERT returns without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_EQ(run.exitStatus, 2);
  const std::string prefix = "compcalc: ";
  EXPECT_TRUE(run.errors.starts_with(prefix) && run.errors.ends_with("\n")) << run.errors;
  // Cuts the program's name in front and the line end behind: "compcalc: X\n" becomes "X", the
  // form that the API puts under "error".
  return run.errors.substr(prefix.size(), run.errors.size() - prefix.size() - 1);
}

// Starts one server for the whole suite and shares it among the tests, which saves a start for
// each. A TEST_F must therefore leave it running; tests that stop a server or give it options are
// plain TESTs with a ServeProcess of their own.
class ServeApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ServeProcess(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static ServeProcess* server;
};
ServeProcess* ServeApi::server = nullptr;

struct SameAsCommandLine {
  std::string subcommand;
  std::string request;
  std::vector<std::string> arguments;  // after the subcommand's name
  std::string input = "";              // the command line's standard input
  std::string format = "json";         // the request's "format"
};

const std::string kBoard =
    "# two requirements\n"
    "a: divider --ratio 0.756 --accuracy 3%\n"
    "b: divider --ratio 0.75 --accuracy 3%\n";

// A divider and a timer, each with columns of its own, and a name a spreadsheet would compute.
const std::string kMixedBoard =
    "a: divider --ratio 0.75 --accuracy 3%\n"
    "t: timing --frequency 1k --duty 60% --circuit 555 --accuracy 8%\n"
    "=1+2: divider --ratio 0.5 --accuracy 2%\n";

TEST_F(ServeApi, AnswersByteForByteWhatFormatJsonOrCsvPrints) {
  const std::vector<SameAsCommandLine> cases = {
      {"divider",
       R"({"vin": "12", "vout": "3.3", "series": "E96", "accuracy": "1%"})",
       {"--vin", "12", "--vout", "3.3", "--series", "E96", "--accuracy", "1%"}},
      {"divider",
       R"({"ratio": 0.25, "load": "100k", "parts": 1, "top": "3"})",
       {"--ratio", "0.25", "--load", "100k", "--parts", "1", "--top", "3"}},
      {"regulator",
       R"({"vref": "1.25", "vout": "5", "iadj": "50u", "tolerance": "0.1%"})",
       {"--vref", "1.25", "--vout", "5", "--iadj", "50u", "--tolerance", "0.1%"}},
      {"timing",
       R"({"frequency": "1kHz", "duty": "60%", "circuit": "555", "top": "4"})",
       {"--frequency", "1kHz", "--duty", "60%", "--circuit", "555", "--top", "4"}},
      {"value", R"({"value": "5k1", "series": "E12", "top": "5"})", {"5k1", "--series", "E12", "--top", "5"}},
      {"value",
       R"({"value": "330n", "capacitor": true, "cap-series": "E6", "capacitor-unused": null})",
       {"330n", "--capacitor", "--cap-series", "E6"}},
      // The board's text goes in the request, and to the command line on standard input.
      {"bom",
       nlohmann::json{{"board", kBoard}, {"series", "E12"}, {"parts", 1}}.dump(),
       {"--series", "E12", "--parts", "1", "-"},
       kBoard},
      // Formulas and options given any number of times take a list, or one text.
      {"solve",
       R"({"formula": ["G = 1 + R2/R1"], "target": ["G=3.2~2%"], "series": "E12", "top": 3})",
       {"G = 1 + R2/R1", "--target", "G=3.2~2%", "--series", "E12", "--top", "3"}},
      {"solve",
       R"({"formula": ["A = R1 + R2", "B = R1/R2"], "target": ["A=10k", "B=1"], "bound": "A <= 11k"})",
       {"A = R1 + R2", "B = R1/R2", "--target", "A=10k", "--target", "B=1", "--bound", "A <= 11k"}},
      {"solve",
       R"({"template": "lowpass", "corner": "1kHz", "top": 2})",
       {"--template", "lowpass", "--corner", "1kHz", "--top", "2"}},
      // check's circuits, each at its own path.
      {"check/divider",
       R"j({"vin": "12", "upper": "10k", "lower": "4k7+(10k||22k)", "vout": "5"})j",
       {"--vin", "12", "--upper", "10k", "--lower", "4k7+(10k||22k)", "--vout", "5"}},
      {"check/regulator",
       R"({"vref": "1.25", "upper": "3k", "lower": "1k"})",
       {"--vref", "1.25", "--upper", "3k", "--lower", "1k"}},
      {"check/timing",
       R"({"frequency": "1k", "duty": "60%", "r1": "10k", "r0": "6k8", "c": "100n"})",
       {"--frequency", "1k", "--duty", "60%", "--r1", "10k", "--r0", "6k8", "--c", "100n"}},
      // Nothing passes: 200 all the same, the report with no results and its shortfall.
      {"divider",
       R"({"vin": "12", "vout": "3.3", "values": "1k", "parts": "1", "accuracy": "0.1%"})",
       {"--vin", "12", "--vout", "3.3", "--values", "1k", "--parts", "1", "--accuracy", "0.1%"}},
      {"solve",
       R"({"formula": "G = 1 + R2/R1", "target": "G=3.1~0.01%", "values": "1k,2k", "parts": 1})",
       {"G = 1 + R2/R1", "--target", "G=3.1~0.01%", "--values", "1k,2k", "--parts", "1"}},
      // "format": "csv" answers what --format csv prints, its header alone when nothing passes.
      {"divider",
       R"({"vin": "12", "vout": "3.3", "series": "E96", "accuracy": "1%", "format": "csv"})",
       {"--vin", "12", "--vout", "3.3", "--series", "E96", "--accuracy", "1%"},
       "",
       "csv"},
      {"bom", nlohmann::json{{"board", kMixedBoard}, {"format", "csv"}}.dump(), {"-"}, kMixedBoard, "csv"},
      {"solve",
       R"({"template": "lowpass", "corner": "1kHz", "top": 2, "format": "csv"})",
       {"--template", "lowpass", "--corner", "1kHz", "--top", "2"},
       "",
       "csv"},
      {"divider",
       R"({"vin": "12", "vout": "3.3", "values": "1k", "parts": "1", "accuracy": "0.1%", "format": "csv"})",
       {"--vin", "12", "--vout", "3.3", "--values", "1k", "--parts", "1", "--accuracy", "0.1%"},
       "",
       "csv"},
  };
  for (const SameAsCommandLine& example : cases) {
    SCOPED_TRACE(example.subcommand + " " + example.request);
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t slash = example.subcommand.find('/', at);
      arguments.push_back(example.subcommand.substr(at, slash == std::string::npos ? slash : slash - at));
      at = slash == std::string::npos ? slash : slash + 1;
    }
    arguments.insert(arguments.end(), example.arguments.begin(), example.arguments.end());
    arguments.insert(arguments.end(), {"--format", example.format});
    const ProgramRun run = runCompcalc(arguments, example.input);
    ASSERT_LE(run.exitStatus, 1) << run.errors;
    const auto result = post(*server, "/api/" + example.subcommand, example.request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, run.console);
    if (example.format == "csv") {
      EXPECT_EQ(result->header("Content-Type"), "text/csv; charset=utf-8");
      continue;
    }
    EXPECT_EQ(result->header("Content-Type"), "application/json");
    if (run.exitStatus == 1) {
      // The shortfall is the command line's own words on standard error.
      const nlohmann::json report = nlohmann::json::parse(run.console);
      EXPECT_TRUE(report.at("results").empty());
      EXPECT_TRUE(run.errors.ends_with(report.at("shortfall").get<std::string>() + "\n")) << run.errors;
    } else {
      EXPECT_FALSE(nlohmann::json::parse(run.console).contains("shortfall"));
    }
  }
}

// A board that fails prints no report, only why for each requirement: the API answers an empty
// report with those lines as its shortfall, the board named "board" rather than standard input.
TEST_F(ServeApi, ABoardThatFailsIsAnEmptyReportWithItsShortfall) {
  const std::string board =
      "a: divider --ratio 0.756 --accuracy 0.01%\n"
      "b: divider --ratio 0.75 --accuracy 3%\n"
      "c: divider --ratio 0.5 --accuracy 1%\n";
  const ProgramRun run =
      runCompcalc({"bom", "-", "--values", "1k", "--parts", "1", "--format", "json"}, board);
  ASSERT_EQ(run.exitStatus, 1);
  ASSERT_EQ(run.console, "");
  const auto result =
      post(*server, "/api/bom", nlohmann::json{{"board", board}, {"values", "1k"}, {"parts", 1}}.dump());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const nlohmann::json report = nlohmann::json::parse(result->body);
  EXPECT_EQ(report.at("command"), "compcalc bom");
  EXPECT_TRUE(report.at("results").empty());
  std::string lines;
  std::istringstream errors(run.errors);
  const std::string prefix = "compcalc: (standard input):";
  for (std::string line; std::getline(errors, line);) {
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    lines += "board:" + line.substr(prefix.size()) + "\n";
  }
  EXPECT_EQ(report.at("shortfall").get<std::string>() + "\n", lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << "a and b fail, c passes";
}

TEST_F(ServeApi, UsageErrorsAreTheCommandLinesMessages) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {R"({"vin": "x", "vout": "3.3"})", {"divider", "--vin", "x", "--vout", "3.3"}},
      {R"({"vout": "3.3"})", {"divider", "--vout", "3.3"}},
      {R"({"vin": "12", "vout": "3.3", "series": "E7"})",
       {"divider", "--vin", "12", "--vout", "3.3", "--series", "E7"}},
      {R"({"vin": "12", "vout": "3.3", "frobnicate": "1"})",
       {"divider", "--vin", "12", "--vout", "3.3", "--frobnicate=1"}},
      // A value that starts with a dash stays the option's value.
      {R"({"vin": "-12", "vout": "3.3"})", {"divider", "--vin=-12", "--vout", "3.3"}},
      {R"({"formula": ["G = 1 + R2/R1"], "target": ["G=3.2", "G=3.3"]})",
       {"solve", "G = 1 + R2/R1", "--target", "G=3.2", "--target", "G=3.3"}},
      {R"({"target": "G=3.2"})", {"solve", "--target", "G=3.2"}},
      {R"({"vin": "12", "upper": "10k", "lower": "4k7||"})",
       {"check", "divider", "--vin", "12", "--upper", "10k", "--lower", "4k7||"}},
      {R"({"frequency": "1k", "duty": "60%", "r1": "10k", "r0": "6k8"})",
       {"check", "timing", "--frequency", "1k", "--duty", "60%", "--r1", "10k", "--r0", "6k8"}},
  };
  for (const auto& [request, arguments] : cases) {
    SCOPED_TRACE(request);
    std::string path = "/api/" + arguments.front();
    if (arguments.front() == "check") path += "/" + arguments[1];
    const auto result = post(*server, path, request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(result->error(), commandLineError(arguments));
  }
}

// The expected message is written out in full, since these refusals concern the request itself:
// its path, method and JSON, and the options the API leaves out.
struct ErrorCase {
  std::string method;
  std::string path;
  std::string body;
  int status;
  std::string error;
  std::string allow = "";  // the Allow header of a 405
};

TEST_F(ServeApi, RefusesWhatTheApiDoesNotTake) {
  const std::vector<ErrorCase> cases = {
      // Nothing that reads or writes a file.
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "values": "@/etc/hostname"})", 400,
       "--values: @FILE is not read over the API"},
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "prefer": "@stock.txt"})", 400,
       "--prefer: @FILE is not read over the API"},
      {"POST", "/api/value", R"({"value": "@values.txt"})", 400, "value: @FILE is not read over the API"},
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "output": "report.json"})", 400,
       "--output is not available over the API"},
      {"POST", "/api/divider", R"({"output=report.json": "1"})", 400,
       "\"output=report.json\" is not an option's name"},
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "format": "table"})", 400,
       "--format: \"json\" or \"csv\" over the API"},
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "format": 1})", 400,
       "--format: \"json\" or \"csv\" over the API"},
      {"POST", "/api/divider", R"({"help": true})", 400, "--help is not available over the API"},
      {"POST", "/api/divider", R"({"vin": "12", "vout": "3.3", "threads": 2})", 400,
       "--threads is not available over the API"},
      {"POST", "/api/solve", R"({"template": "list"})", 400,
       "this request prints a listing, not a report; run it on the command line"},
      {"POST", "/api/solve", R"({"template": "list", "format": "csv"})", 400,
       "this request prints a listing, not a report; run it on the command line"},
      {"POST", "/api/bom", R"({"board": "a: divider --ratioo 0.5\n"})", 400,
       "board:1: divider: unknown option --ratioo (see compcalc divider --help)"},
      // Bodies that are no request.
      {"POST", "/api/divider", R"({"vin": )", 400, "the request is not JSON"},
      {"POST", "/api/divider", R"(["--vin", "12"])", 400, "the request must be a JSON object of options"},
      {"POST", "/api/divider", R"({"vin": ["12"]})", 400,
       "--vin: a text or a number is expected, not [\"12\"]"},
      {"POST", "/api/divider", R"({"vin": true})", 400, "--vin: true is not a value"},
      // Only an option given any number of times takes a list, and a list of texts only.
      {"POST", "/api/solve", R"({"formula": "G = R2/R1", "accuracy": ["1%"]})", 400,
       "--accuracy: a text or a number is expected, not [\"1%\"]"},
      {"POST", "/api/solve", R"({"formula": "G = R2/R1", "target": [["G=2"]]})", 400,
       "--target: a text or a number is expected, not [\"G=2\"]"},
      {"POST", "/api/bom", R"({"board": "a: divider --ratio 0.5 --accuracy 1% --values @stock.txt\n"})", 400,
       "board: @FILE is not read over the API"},
      // Routes.
      {"POST", "/api/serve", "{}", 404, "there is no /api/serve here"},
      {"POST", "/api/frobnicate", "{}", 404, "there is no /api/frobnicate here"},
      {"POST", "/api/check", "{}", 404, "there is no /api/check here"},
      {"POST", "/api/check/value", "{}", 404, "there is no /api/check/value here"},
      {"GET", "/api/check/divider", "", 405, "/api/check/divider takes POST only", "POST"},
      {"GET", "/index.html", "", 404, "there is no /index.html here"},
      {"GET", "/api/divider", "", 405, "/api/divider takes POST only", "POST"},
      {"DELETE", "/api/divider", "", 405, "/api/divider takes POST only", "POST"},
      {"POST", "/api/version", "{}", 405, "/api/version takes GET only", "GET"},
      {"PUT", "/", "{}", 405, "/ takes GET only", "GET"},
  };
  for (const ErrorCase& example : cases) {
    SCOPED_TRACE(example.method + " " + example.path + " " + example.body);
    const auto result = request(server->port(), example.method, example.path, example.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, example.status);
    EXPECT_EQ(result->error(), example.error);
    EXPECT_EQ(result->header("Allow"), example.allow);
  }
}

TEST_F(ServeApi, BodiesUpTo1MiB) {
  // JSON's white space pads a request to the limit exactly, and one byte more.
  const std::string request = R"({"value": "4k7", "top": "1"})";
  const std::string atLimit = std::string((1 << 20) - request.size(), ' ') + request;
  const auto accepted = post(*server, "/api/value", atLimit);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
  const auto refused = post(*server, "/api/value", " " + atLimit);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(refused->error(), "the request's body is larger than 1 MiB");
}

TEST_F(ServeApi, VersionAndPage) {
  const auto version = request(server->port(), "GET", "/api/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  const std::string printed = runCompcalc({"--version"}).console;
  EXPECT_EQ(nlohmann::json::parse(version->body).at("version").get<std::string>() + "\n", printed);
  const auto page = request(server->port(), "GET", "/?sub=divider&vin=12");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->body.starts_with("<!doctype html>"));
  EXPECT_EQ(page->body.find("/*@"), std::string::npos) << "a marker was left in the page";
}

// One worker (one core) and a queue of two: three searches that would each run for an hour. The
// time limit counts from each request's arrival, waiting for the worker included: all three end
// with 504 at about the same moment. Counted from a worker's start, the queued ones would end a
// whole limit (2 s) apart or, as before, give up waiting with a 503; 1 s is huge against the few
// microseconds between their ends.
// A search whose request gives no --time-limit gets most of what is left of --timeout: it ends
// cut, with the best it found and marked, instead of a 504. The E48 three-part divider ranked by
// error takes over 5 s on one thread here, several times the 0.8 s it gets.
TEST(ServeTimeLimit, ASearchWithoutItsOwnLimitEndsCutBeforeTheTimeout) {
  ServeProcess server({"--timeout", "1"}, 1);
  const auto result = post(server, "/api/divider",
                           R"({"vin": "12", "vout": "3.3", "series": "E48", "parts": "3", "rank": "error",
                               "top": "1000"})");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200) << result->body.substr(0, 200);
  EXPECT_EQ(nlohmann::json::parse(result->body).at("time_limit_reached"), true);
}

TEST(ServeTimeLimit, CountsFromTheRequestsArrival) {
  ServeProcess server({"--timeout", "2", "--queue", "2"}, 1);
  std::vector<std::future<std::pair<std::optional<HttpAnswer>, Clock::time_point>>> answers;
  for (int i = 0; i < 3; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      auto answer = post(server, "/api/bom", kHourLongBom);
      return std::pair(std::move(answer), Clock::now());
    }));
  }
  std::vector<Clock::time_point> ends;
  for (auto& answer : answers) {
    const auto [result, end] = answer.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 504);
    EXPECT_EQ(
        result->error(),
        "the search took longer than the time limit of 2 s (--timeout) from the request's arrival and was "
        "stopped; fewer parts per network or a narrower range search faster");
    ends.push_back(end);
  }
  EXPECT_LT(*std::max_element(ends.begin(), ends.end()) - *std::min_element(ends.begin(), ends.end()),
            std::chrono::seconds(1));
}

// A stop does not wait for the searches: one worker (one core) and a queue of two take three
// searches that would each run for an hour, and refuse a fourth; then the stop answers the three
// with 503 and the server ends at once with status 0. 1 s is huge against the cancel path, which
// takes microseconds (and a fifth of a second for a search that does not look at its cancel flag).
TEST(ServeStop, StopsTheSearchesAndAnswersWhatWaits) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ServeProcess server({"--timeout", "3600", "--queue", "2"}, 1);
    std::vector<std::future<std::optional<HttpAnswer>>> answers;
    for (int i = 0; i < 4; ++i)
      answers.push_back(
          std::async(std::launch::async, [&] { return post(server, "/api/bom", kHourLongBom); }));
    // The refused one answers first, once the other three are in; bounded, at 10 ms a look.
    std::optional<std::size_t> refused;
    for (int look = 0; look < 6000 && !refused; ++look) {
      for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) refused = i;
      }
      if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(refused);
    const auto busy = answers[*refused].get();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->header("Retry-After"), "1");
    const auto stopping = Clock::now();
    const ServeProcess::End end = server.stop(signal);
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(1));
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out, "compcalc serve: stopped\n");
    EXPECT_EQ(end.err, "");
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (i == *refused) continue;
      const auto result = answers[i].get();
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 503);
      EXPECT_EQ(result->error(), "the server is stopping");
    }
  }
}

TEST(ServeStop, EndsCleanlyOnSigintAndSigterm) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ServeProcess server;
    ASSERT_TRUE(request(server.port(), "GET", "/api/version"));
    const ServeProcess::End end = server.stop(signal);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out, "compcalc serve: stopped\n");
    EXPECT_EQ(end.err, "");
  }
}

std::string kRemoteRefused(const std::string& address) {
  return "compcalc: --bind: \"" + address +
         "\" is not a loopback address; the server has no authentication, so it listens where other machines "
         "reach it only with --allow-remote\n";
}

TEST(ServeOptions, RefusesBadOptionsAndABusyPort) {
  ServeProcess busy;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--port", "65536"}, "compcalc: --port: \"65536\" is not a port from 0 to 65535\n"},
      {{"--port", "http"}, "compcalc: --port: \"http\" is not a port from 0 to 65535\n"},
      {{"--timeout", "0"}, "compcalc: --timeout: \"0\" is not from 1 ms to 3600 s\n"},
      {{"--timeout", "2h"}, "compcalc: --timeout: \"2h\" is not a time\n"},
      {{"--queue", "1025"}, "compcalc: --queue: \"1025\" is not a count from 0 to 1024\n"},
      {{"--port", std::to_string(busy.port())},
       "compcalc: cannot listen on 127.0.0.1 port " + std::to_string(busy.port()) +
           ": the port is in use or the address is not this machine's\n"},
      // The server has no authentication: an address other machines reach is refused, the
      // wildcards included, unless asked for. With --allow-remote the address is tried, and this
      // one (TEST-NET-1) is no machine's.
      {{"--bind", "0.0.0.0"}, kRemoteRefused("0.0.0.0")},
      {{"--bind", "::"}, kRemoteRefused("::")},
      {{"--bind", "0"}, kRemoteRefused("0")},
      {{"--bind", "192.0.2.1"}, kRemoteRefused("192.0.2.1")},
      {{"--bind", "192.0.2.1", "--port", "0", "--allow-remote"},
       "compcalc: cannot listen on 192.0.2.1 port 0: the port is in use or the address is not this "
       "machine's\n"},
  };
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(options.back());
    std::vector<std::string> arguments{"serve"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramRun run = runCompcalc(arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.errors, message);
  }
}

// Every loopback address listens without a warning, IPv4 mapped into IPv6 too, and answers at
// its own name.
TEST(ServeOptions, ListensOnLoopbackAddressesWithoutAWarning) {
  for (const std::string address : {"127.0.0.2", "::1", "::ffff:127.0.0.1", "localhost"}) {
    SCOPED_TRACE(address);
    ServeProcess server({"--bind", address});
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    EXPECT_EQ(server.firstLine(),
              "compcalc serve: http://" + host + ":" + std::to_string(server.port()) + "/ (Ctrl-C stops it)");
    const ServeProcess::End end = server.stop(SIGTERM);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.err, "");
  }
}

// 200 requests at once, a few different searches among them: every answer is the command line's
// (once a refusal beyond the queue is retried as its Retry-After says), and the memory the server
// holds after a second burst is within 10 % of that after the first.
TEST(ServeLoad, TwoHundredConcurrentRequests) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> queries = {
      {R"({"vin": "12", "vout": "3.3"})", {"divider", "--vin", "12", "--vout", "3.3"}},
      {R"({"vin": "5", "vout": "1.8", "series": "E12"})",
       {"divider", "--vin", "5", "--vout", "1.8", "--series", "E12"}},
      {R"({"ratio": "0.1", "parts": "1"})", {"divider", "--ratio", "0.1", "--parts", "1"}},
      {R"({"vin": "x", "vout": "1"})", {}},
  };
  std::vector<std::string> expected;
  for (const auto& [request, arguments] : queries) {
    if (arguments.empty()) {
      expected.push_back(R"({"error":"--vin: \"x\" is not a voltage"})"
                         "\n");
      continue;
    }
    std::vector<std::string> json = arguments;
    json.insert(json.end(), {"--format", "json"});
    expected.push_back(runCompcalc(json).console);
  }
  // One worker: each worker's malloc arena grows to its size the first time it is used, and with
  // many workers which of them a burst reaches is chance; one worker's is grown by the warm-up.
  // The queue holds all 200, so none waits out a Retry-After.
  ServeProcess server({"--queue", "200"}, 1);
  const auto burst = [&] {
    constexpr int kRequests = 200;
    std::vector<std::future<bool>> answers;
    for (int i = 0; i < kRequests; ++i) {
      answers.push_back(std::async(std::launch::async, [&, i] {
        const std::size_t query = static_cast<std::size_t>(i) % queries.size();
        auto result = post(server, "/api/divider", queries[query].first);
        // Beyond the workers and the queue a search is refused for a second; bounded.
        for (int retry = 0; retry < 30 && result && result->status == 503; ++retry) {
          EXPECT_EQ(result->header("Retry-After"), "1");
          std::this_thread::sleep_for(std::chrono::seconds(1));
          result = post(server, "/api/divider", queries[query].first);
        }
        const bool right =
            result && result->status == (query == 3 ? 400 : 200) && result->body == expected[query];
        if (!right) {
          ADD_FAILURE() << "request " << i << ": "
                        << (result ? std::to_string(result->status) + " " + result->body.substr(0, 100)
                                   : std::string("no answer"));
        }
        return right;
      }));
    }
    int correct = 0;
    for (auto& answer : answers) correct += answer.get();
    return correct;
  };
  const auto started = Clock::now();
  ASSERT_EQ(burst(), 200);  // the warm-up: the workers' memory arenas grow to their size
  const long before = server.residentKilobytes();
  ASSERT_EQ(burst(), 200);
  const long after = server.residentKilobytes();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
  if (kAddressSanitizer) {
    EXPECT_EQ(server.stop(SIGTERM).status, 0);
    GTEST_SKIP() << "AddressSanitizer holds freed memory back in its quarantine: VmRSS " << before
                 << " kB, then " << after << " kB, not compared";
  }
  EXPECT_LE(after, before * 11 / 10) << "VmRSS " << before << " kB, then " << after << " kB";
  EXPECT_EQ(server.stop(SIGTERM).status, 0);
}

}  // namespace
}  // namespace compcalc::testing
