// compcalc serve against what a hostile page or client sends: requests that would crash it, read
// files through it, reach it from another site, fill its memory, hold its connections or flood
// its searches. Each server listens on loopback; every loop is bounded.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/network_buffer.hpp"
#include "compcalc/serve/api.hpp"
#include "compcalc/serve/api_arguments.hpp"
#include "program_run.hpp"
#include "serve_client.hpp"
#include "serve_process.hpp"

namespace compcalc::testing {
namespace {

using Clock = std::chrono::steady_clock;

class ServeHostile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ServeProcess(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static int port() { return server->port(); }
  static ServeProcess* server;
};
ServeProcess* ServeHostile::server = nullptr;

std::string nested(int depth) {
  return R"({"vin":)" + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

TEST_F(ServeHostile, BoundsTheJsonItReadsAndQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Nested past the limit, however deep: the parser stops at the limit.
      {nested(60'000), "the request nests more than 16 lists and objects"},
      {nested(40'000), "the request nests more than 16 lists and objects"},
      {nested(17), "the request nests more than 16 lists and objects"},
      {R"({"vin": 1e400, "vout": "3.3"})", "the request holds a number out of range"},
      {R"({"vin": -1e400})", "the request holds a number out of range"},
      // What a message quotes of the request is cut short.
      {nlohmann::json{{"vin", std::vector<std::string>(10'000, "12")}}.dump(),
       R"(--vin: a text or a number is expected, not ["12","12","12","12","12","12","12","...)"},
      {"{\"" + std::string(5000, 'A') + "\": 1}",
       "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\" is not an option's name"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body.substr(0, 40));
    const auto answer = post(port(), "/api/divider", body);
    ASSERT_TRUE(answer) << "the server did not answer";
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->error(), message);
  }
  // Within the limit, the request is read.
  const auto answer = post(port(), "/api/divider", nested(16));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_TRUE(answer->error().starts_with("--vin: a text or a number is expected")) << answer->error();
}

// No file is read on request: "@" anywhere in any value of any option or positional of every
// served form is refused, in a list too, before the command line's parser sees it.
TEST(ServeNoFiles, RefusesAnAtSignInEveryValueOfEveryForm) {
  SearchPool pool(1, 1);
  const Api api(pool, std::chrono::seconds(1));
  int checked = 0;
  for (const ServedForm& form : api.forms()) {
    for (const OptionEntry& option : form.options) {
      if (option.flag || option.name == "format" || option.name == "output" || option.name == "threads")
        continue;
      const std::string name = option.positional ? option.name : "--" + option.name;
      for (const nlohmann::json& value :
           {nlohmann::json("x@/etc/passwd"), nlohmann::json("R1:values=@/etc/passwd"),
            nlohmann::json::array({"1k", "@/etc/passwd"})}) {
        SCOPED_TRACE(form.name + " " + name + " " + value.dump());
        if (value.is_array() && !option.repeated) continue;
        try {
          apiCommand(form.words, nlohmann::json{{option.name, value}}, form.options);
          ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
          EXPECT_EQ(error.message, name + ": @FILE is not read over the API");
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(ServeHostile, ReadsNoFileThroughAnOptionsValue) {
  const auto answer =
      post(port(), "/api/solve",
           R"({"formula": "G = 1 + R2/R1", "target": "G=11", "var": ["R1:values=@/etc/passwd"]})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(answer->error(), "--var: @FILE is not read over the API");
}

struct HeaderCase {
  std::string method;
  std::string path;
  std::vector<std::string> headers;
  int status;
  std::string error = "";  // checked when the status is not 200
};

// A page of another site reaches a local server through the browser: by a name of its own that
// resolves here (DNS rebinding: its Host), by a form or a simple request that needs no leave
// (its Origin, a type other than JSON), or in a frame. Only the server's own names and origin
// pass, and no answer may be framed or sniffed.
TEST_F(ServeHostile, AnswersItsOwnHostAndOriginOnly) {
  const std::string own = "127.0.0.1:" + std::to_string(port());
  const std::string search = R"({"value": "4k7", "top": 1})";
  const std::string elsewhere = "this server answers only to " + own + " and its other local names";
  const std::string otherSite = "the request comes from another site's page (Origin)";
  const std::string notJson = "the request's body must be JSON, sent as Content-Type: application/json";
  const std::vector<HeaderCase> cases = {
      {"GET", "/", {"Host: rebound.example:" + std::to_string(port())}, 403, elsewhere},
      {"GET", "/api/version", {"Host: rebound.example"}, 403, elsewhere},
      {"POST", "/api/value", {"Host: 127.0.0.1:1"}, 403, elsewhere},
      {"POST", "/api/value", {"Host: 127.0.0.1"}, 403, elsewhere},
      {"GET", "/", {"Host: localhost:" + std::to_string(port())}, 200},
      {"GET", "/", {"Host: LOCALHOST:" + std::to_string(port())}, 200},
      {"GET", "/", {"Host: [::1]:" + std::to_string(port())}, 200},
      {"POST", "/api/value", {"Origin: http://" + own}, 200},
      {"POST", "/api/value", {"Origin: http://rebound.example"}, 403, otherSite},
      {"POST", "/api/value", {"Origin: null"}, 403, otherSite},
      {"POST", "/api/value", {"Origin: https://" + own}, 403, otherSite},
      {"POST", "/api/value", {"Content-Type: text/plain"}, 415, notJson},
      {"POST", "/api/value", {"Content-Type: application/x-www-form-urlencoded"}, 415, notJson},
      {"POST", "/api/value", {"Content-Type: multipart/form-data; boundary=x"}, 415, notJson},
      {"POST", "/api/value", {"Content-Type: application/json; charset=utf-8"}, 200},
  };
  for (const HeaderCase& example : cases) {
    SCOPED_TRACE(example.method + " " + example.path + " " + example.headers.front());
    std::string text = requestText(port(), example.method, example.path,
                                   example.method == "POST" ? search : "", example.headers);
    // A Host of the case's own replaces the client's.
    if (example.headers.front().starts_with("Host:"))
      text.erase(text.find("Host: 127.0.0.1:" + std::to_string(port()) + "\r\n"),
                 std::string("Host: 127.0.0.1:\r\n").size() + std::to_string(port()).size());
    HttpConnection connection(port());
    ASSERT_TRUE(connection.send(text));
    const auto answer = connection.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, example.status);
    if (example.status != 200) {
      EXPECT_EQ(answer->error(), example.error);
    }
    EXPECT_TRUE(answer->header("Content-Security-Policy").ends_with("frame-ancestors 'none'"))
        << answer->header("Content-Security-Policy");
    EXPECT_EQ(answer->header("X-Content-Type-Options"), "nosniff");
  }
  // The page keeps its own policy: its inline script and style, and talk to this server only.
  const auto page = request(port(), "GET", "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->header("Content-Security-Policy"),
            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
            "connect-src 'self'; form-action 'self'; frame-ancestors 'none'");
  // Without a Host (HTTP/1.0) nothing is answered but the refusal.
  HttpConnection bare(port());
  ASSERT_TRUE(bare.send("GET /api/version HTTP/1.0\r\n\r\n"));
  const auto refused = bare.receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->error(), "the request must name its host once (Host)");
}

TEST_F(ServeHostile, AnswersPipelinedRequestsInOrderAndRefusesAmbiguousLengths) {
  HttpConnection pipelined(port());
  ASSERT_TRUE(pipelined.send(requestText(port(), "GET", "/api/version") + requestText(port(), "GET", "/") +
                             requestText(port(), "POST", "/api/value", R"({"value": "4k7", "top": 1})")));
  const auto version = pipelined.receive();
  const auto page = pipelined.receive();
  const auto value = pipelined.receive();
  ASSERT_TRUE(version && page && value);
  EXPECT_EQ(
      version->body,
      R"({"version":")" + nlohmann::json::parse(version->body).at("version").get<std::string>() + "\"}\n");
  EXPECT_TRUE(page->body.starts_with("<!doctype html>"));
  EXPECT_EQ(value->status, 200);
  EXPECT_EQ(nlohmann::json::parse(value->body).at("command"), "compcalc value");

  const std::string json = "Content-Type: application/json";
  const std::vector<std::tuple<std::vector<std::string>, std::string, int, std::string>> cases = {
      {{json, "Content-Length: 2", "Content-Length: 3"},
       "{} ",
       400,
       "the request gives its body's length more than once"},
      {{json, "Content-Length: 2", "Transfer-Encoding: chunked"},
       "0\r\n\r\n",
       400,
       "the request gives its body's length more than once"},
      // A coding other than chunks leaves the body's end unknown too: answered at once.
      {{json, "Transfer-Encoding: gzip, chunked"},
       "2\r\n{}\r\n0\r\n\r\n",
       501,
       "the request's body must be sent chunked or with its length, in no other coding (Transfer-Encoding)"},
      {{json, "Transfer-Encoding: identity"},
       "{}",
       501,
       "the request's body must be sent chunked or with its length, in no other coding (Transfer-Encoding)"},
      // Without a length nor chunks the body's end is unknown: answered at once, not after a wait.
      {{json}, "", 411, "the request must give its body's length (Content-Length) or send it chunked"},
      // A form's body is no JSON, at any size.
      {{"Content-Type: application/x-www-form-urlencoded", "Content-Length: 9000"},
       std::string(9000, 'a'),
       415,
       "the request's body must be JSON, sent as Content-Type: application/json"},
  };
  for (const auto& [headers, body, status, error] : cases) {
    SCOPED_TRACE(headers.back());
    std::string text = "POST /api/value HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n";
    for (const std::string& header : headers) text += header + "\r\n";
    HttpConnection connection(port());
    connection.send(text + "\r\n" + body);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->error(), error);
  }
}

// 400 MB of chunked zeros: counted as they come, refused once past 1 MiB, never held.
TEST(ServeBodies, BoundsAChunkedBodyThatNeverEnds) {
  ServeProcess server;
  HttpConnection connection(server.port());
  ASSERT_TRUE(connection.send("POST /api/value HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "10000\r\n" + std::string(1 << 16, '0') + "\r\n";
  constexpr long kChunks = 400'000'000 / (1 << 16);
  long sent = 0;
  while (sent < kChunks && connection.send(chunk)) ++sent;
  EXPECT_LT(sent, kChunks) << "the server read all of it";
  const auto answer = connection.receive();
  if (answer) {
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->error(), "the request's body is larger than 1 MiB");
  }
  // AddressSanitizer's shadow and quarantine take memory of their own.
  if (!rc::testing::kAddressSanitizer) {
    EXPECT_LT(server.peakResidentKilobytes(), 64 << 10);
  }
  const auto version = request(server.port(), "GET", "/api/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
}

// 80 requests of almost a mebibyte each, their bodies sent but for their last bytes: the server
// holds at most 64 MiB of all of them and refuses the rest at once; the ones held are cut when
// their time to arrive is up.
TEST(ServeBodies, HoldsTheBodiesOfAllConnectionsWithinABound) {
  ServeProcess server;
  const std::string body(1'000'000, ' ');
  std::vector<std::unique_ptr<HttpConnection>> connections;
  for (int i = 0; i < 80; ++i) {
    connections.push_back(std::make_unique<HttpConnection>(server.port()));
    connections.back()->send(
        requestText(server.port(), "POST", "/api/value", "", {"Content-Length: 1000001"}) + body);
  }
  int refused = 0;
  for (const auto& connection : connections) {
    const auto answer = connection->receive();
    if (!answer) continue;
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->error(), "the server is reading too many requests at once; try again shortly");
    EXPECT_EQ(answer->header("Retry-After"), "1");
    ++refused;
  }
  // At most 67 bodies of 10^6 bytes fit in 64 MiB; more are refused when the refusals come
  // while others are partly read.
  EXPECT_GE(refused, 80 - 67);
  // AddressSanitizer's shadow and quarantine take memory of their own.
  if (!rc::testing::kAddressSanitizer) {
    EXPECT_LT(server.peakResidentKilobytes(), 128 << 10);
  }
}

// 200 connections that send a request's first lines and never its end hold none of the server's
// threads: a request is answered while all 200 stay open. Each must send its request within a
// few seconds of its start, however it trickles.
TEST(ServeConnections, SlowClientsNeitherBlockOthersNorStay) {
  ServeProcess server;
  const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(server.port()));
    ASSERT_TRUE(slow.back()->send(start));
  }
  const auto answer = request(server.port(), "GET", "/api/version");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  for (const auto& connection : slow) EXPECT_FALSE(connection->closed(0));
  // One header line every half second: cut after the few seconds, long before the 60 lines.
  bool cut = false;
  for (int line = 0; line < 60 && !cut; ++line) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cut = !slow.front()->send("X-Slow: " + std::to_string(line) + "\r\n") || slow.front()->closed(0);
  }
  EXPECT_TRUE(cut) << "a connection that trickles its headers stays open";
  for (const auto& connection : slow) EXPECT_TRUE(connection->closed(60'000));
}

// One worker and a queue of two (one core): 60 searches at once that would each run for an hour
// get 503 with a Retry-After beyond the three taken, the page is answered while those run, and
// once they end the server holds the memory it held after the same burst before (the first one
// grows the arenas and the library's pools to their size).
TEST(ServeBurst, RefusesBeyondTheQueueAndStaysLight) {
  ServeProcess server({"--timeout", "3", "--queue", "2"}, 1);
  const auto burst = [&server] {
    std::vector<std::future<std::optional<HttpAnswer>>> answers;
    for (int i = 0; i < 60; ++i) {
      answers.push_back(
          std::async(std::launch::async, [&] { return post(server.port(), "/api/bom", kHourLongBom); }));
    }
    // The refusals come at once, the three taken end after the time limit; bounded, at 10 ms a look.
    const auto ready = [&answers] {
      return std::count_if(answers.begin(), answers.end(), [](const auto& answer) {
        return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
      });
    };
    for (int look = 0; look < 6000 && ready() < 57; ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The searches still run: answering the page takes microseconds, 3 s is huge against it.
    const auto page = request(server.port(), "GET", "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(ready(), 57);
    int refused = 0, overran = 0;
    for (auto& answer : answers) {
      const auto result = answer.get();
      ASSERT_TRUE(result);
      if (result->status == 503) {
        EXPECT_EQ(result->error(),
                  "every search worker is busy and the queue of waiting searches is full; try again shortly");
        EXPECT_EQ(result->header("Retry-After"), "1");
        ++refused;
      }
      overran += result->status == 504;
    }
    EXPECT_EQ(refused, 57);
    EXPECT_EQ(overran, 3);
    // Once the searches have let go of the worker a light one is answered; bounded, at 100 ms a try.
    for (int tries = 0;
         tries < 600 && post(server.port(), "/api/value", R"({"value": "4k7"})")->status != 200; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  burst();
  const long before = server.residentKilobytes();
  burst();
  const long after = server.residentKilobytes();
  if (rc::testing::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer holds freed memory back in its quarantine: VmRSS " << before
                 << " kB, then " << after << " kB, not compared";
  }
  EXPECT_LE(after, before * 11 / 10) << "VmRSS " << before << " kB after the first burst, " << after
                                     << " kB after the second";
}

// A client that hangs up while its search runs stops the search: the server's processor time then
// stops growing, long before the search's hour.
TEST(ServeBurst, StopsTheSearchOfAClientThatLeft) {
  ServeProcess server({"--timeout", "3600"}, 1);
  const long idle = server.cpuTicks();
  {
    HttpConnection leaving(server.port());
    ASSERT_TRUE(leaving.send(requestText(server.port(), "POST", "/api/bom", kHourLongBom)));
    for (int look = 0; look < 6000 && server.cpuTicks() < idle + 5; ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(server.cpuTicks(), idle + 5) << "the search did not start";
  }
  // Idle: no tick taken over half a second; bounded at a minute.
  bool stopped = false;
  for (int look = 0; look < 120 && !stopped; ++look) {
    const long ticks = server.cpuTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stopped = server.cpuTicks() == ticks;
  }
  EXPECT_TRUE(stopped) << "the search of a client that left runs on";
  const auto answer = post(server.port(), "/api/value", R"({"value": "4k7"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// serve's searches share one budget for their network keys: a buffer that would pass what the
// living ones left is refused, and what a freed one held is free again.
TEST(ServeMemory, TheSearchesShareOneNetworkBudget) {
  constexpr std::size_t kKeys = 1 << 20;
  setSharedKeyBudget(2 * kKeys * sizeof(std::uint64_t));
  {
    const KeyBuffer first(kKeys);
    std::optional<KeyBuffer> second(std::in_place, kKeys);
    EXPECT_THROW(KeyBuffer{1}, std::bad_alloc);
    second.reset();
    EXPECT_NO_THROW(KeyBuffer{kKeys});
    // A copy shares its keys, and counts once.
    const KeyBuffer copy = first;
    EXPECT_NO_THROW(KeyBuffer{kKeys});
  }
  EXPECT_NO_THROW(KeyBuffer{2 * kKeys});
  setSharedKeyBudget(0);
  EXPECT_NO_THROW(KeyBuffer{4 * kKeys});
}

long ownResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Four workers each take 48 MiB in blocks of 256 KiB and free them, after a block of 30 MiB freed
// elsewhere, as a large search frees its lists, has made glibc raise its trimming threshold: the
// pool's workers still hand all of it back, where each thread's arena would otherwise keep it.
TEST(ServeMemory, TheWorkersHandBackWhatTheirSearchesFreed) {
  if (rc::testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer has an allocator of its own";
  constexpr int kWorkers = 4;
  constexpr std::size_t kBlock = 256 << 10, kBlocks = 192;
  SearchPool pool(kWorkers, kWorkers);
  const long before = ownResidentKilobytes();
  {
    std::vector<char> large(30 << 20);
    std::memset(large.data(), 1, large.size());
    EXPECT_EQ(large[large.size() / 2], 1);
  }
  std::vector<std::future<void>> ends;
  for (int i = 0; i < kWorkers; ++i) {
    auto end = std::make_shared<std::promise<void>>();
    ends.push_back(end->get_future());
    pool.start(
        [] {
          std::vector<std::unique_ptr<char[]>> blocks;
          for (std::size_t b = 0; b < kBlocks; ++b) {
            blocks.push_back(std::make_unique<char[]>(kBlock));
            std::memset(blocks.back().get(), 1, kBlock);
          }
          return ProgramOutput{0, std::string(1, blocks.back()[kBlock / 2]), ""};
        },
        SearchPool::Clock::now() + std::chrono::hours(1),
        [end](SearchPool::Ending ending, const ProgramOutput& output) {
          EXPECT_EQ(ending, SearchPool::Ending::done);
          EXPECT_EQ(output.out, "\1");
          end->set_value();
        });
  }
  for (auto& end : ends) end.wait();
  ASSERT_TRUE(pool.waitIdle(SearchPool::Clock::now() + std::chrono::hours(1)));
  // What the workers took is 192 MiB; a few MiB stay for their arenas' bookkeeping and stacks.
  EXPECT_LT(ownResidentKilobytes() - before, 16 << 10)
      << "VmRSS " << before << " kB before, " << ownResidentKilobytes() << " kB after";
}

}  // namespace
}  // namespace compcalc::testing
