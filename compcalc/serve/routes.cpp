#include "compcalc/serve/routes.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <string_view>

#include "compcalc/serve/connection_watch.hpp"
#include "compcalc/serve/server_module.hpp"

namespace compcalc {

namespace {

const std::string kApiPrefix = "/api/";

// No page may frame an answer (clickjacking) or take one for another type than it says.
constexpr const char* kAnswerPolicy = "default-src 'none'; frame-ancestors 'none'";
// The page runs its own script and style only and talks to this server only.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'";

void secureHeaders(MHD_Response* response, const char* policy) {
  MHD_add_response_header(response, "Content-Security-Policy", policy);
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
}

// refuseMidBody - writes `status` (its code and reason) with `body` and the `extra` header lines
// straight to the socket `fd` and ends the sending side: the library takes an answer only before
// a body or after its end, and a body refused halfway is not read to its end (a chunked one may
// never end). The library closes the connection right after.
void refuseMidBody(int fd, const std::string& status, const std::string& body,
                   const std::string& extra = "") {
  const std::string answer = "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Type: " + kJsonType +
                             "\r\nContent-Security-Policy: " + kAnswerPolicy +
                             "\r\nX-Content-Type-Options: nosniff\r\n" + extra +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // Nothing else is on its way out on this connection: its previous answers have gone, and a
  // few hundred bytes fit an empty socket buffer, so the send does not block or cut them.
  if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) shutdown(fd, SHUT_WR);
}

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Every value the request's header `name` has, in the order sent.
std::vector<std::string> headerValues(MHD_Connection* connection, const std::string& name) {
  struct Lookup {
    const std::string& name;
    std::vector<std::string> values;
  } lookup{name, {}};
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* context, MHD_ValueKind, const char* key, const char* value) {
        auto& found = *static_cast<Lookup*>(context);
        if (key && sameText(key, found.name)) found.values.emplace_back(value ? value : "");
        return MHD_YES;
      },
      &lookup);
  return lookup.values;
}

// The media type of a Content-Type, without its parameters and spaces.
std::string mediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  std::erase_if(type, [](char c) { return c == ' ' || c == '\t'; });
  return type;
}

// The method a path answers to, or nothing for a path the server does not have.
std::string methodOf(const ServedApi& api, const std::string& path) {
  if (path == "/" || path == "/api/version") return "GET";
  if (path.starts_with(kApiPrefix) && api.serves(path.substr(kApiPrefix.size()))) return "POST";
  return "";
}

}  // namespace

struct Routes::Reply {
  ApiAnswer answer;
  std::string allow;  // the Allow header of a 405
};

// One request, from its headers to its answer. A search's answer is settled from the pool's
// threads while the connection is suspended: it is kept under the mutex, and whoever settles it
// first resumes the connection.
struct Routes::Exchange {
  SearchPool::Clock::time_point arrival = SearchPool::Clock::now();
  MHD_Connection* connection = nullptr;
  int fd = -1;
  std::string form;              // the form a POST runs
  std::string body;              // up to kMaxBodyBytes of it
  std::size_t bodyBytes = 0;     // all of it
  bool chunked = false;          // Transfer-Encoding given
  bool bodyComing = false;       // a body follows the headers
  std::optional<Reply> refused;  // decided from the headers
  bool page = false;             // GET /
  bool started = false;

  std::mutex mutex;
  std::optional<ApiAnswer> answer;
  bool suspended = false;
  ServedApi::Search search;

  // settle - the search's answer, if none came first.
  void settle(ApiAnswer settled) {
    bool resume = false;
    {
      const std::lock_guard lock(mutex);
      if (answer) return;
      answer = std::move(settled);
      resume = suspended;
      suspended = false;
    }
    if (resume) MHD_resume_connection(connection);
  }
};

Routes::Routes(ServedApi& api, const ServerSettings& settings, ConnectionWatch& watch)
    : api_(api),
      watch_(watch),
      hosts_(settings.hosts),
      page_(MHD_create_response_from_buffer(settings.page.size(), const_cast<char*>(settings.page.data()),
                                            MHD_RESPMEM_MUST_COPY)) {
  MHD_add_response_header(page_, "Content-Type", "text/html; charset=utf-8");
  secureHeaders(page_, kPagePolicy);
}

Routes::~Routes() {
  MHD_destroy_response(page_);
}

MHD_Result Routes::send(MHD_Connection* connection, const Reply& reply) {
  const ApiAnswer& answer = reply.answer;
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
  secureHeaders(response, kAnswerPolicy);
  if (!reply.allow.empty()) MHD_add_response_header(response, "Allow", reply.allow.c_str());
  if (answer.retryAfterSeconds > 0)
    MHD_add_response_header(response, "Retry-After", std::to_string(answer.retryAfterSeconds).c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

// The request's Host, when it is one of the server's own; otherwise empty, with the refusal set.
std::string Routes::hostOf(MHD_Connection* connection, Reply& refusal) const {
  const std::vector<std::string> hosts = headerValues(connection, "Host");
  if (hosts.size() != 1) {
    refusal = {{400, api_.errorBody("the request must name its host once (Host)")}, ""};
    return "";
  }
  const std::string& host = hosts.front();
  if (std::none_of(hosts_.begin(), hosts_.end(),
                   [&host](const std::string& own) { return sameText(own, host); })) {
    // A page whose name was made to resolve here (DNS rebinding) names its own host.
    refusal = {
        {403, api_.errorBody("this server answers only to " + hosts_.front() + " and its other local names")},
        ""};
    return "";
  }
  return host;
}

std::optional<Routes::Reply> Routes::refusal(MHD_Connection* connection, const std::string& url,
                                             const std::string& method, Exchange& exchange) const {
  Reply refused;
  const std::string host = hostOf(connection, refused);
  if (host.empty()) return refused;
  // HEAD is GET without the body, which the library leaves out.
  const std::string asked = method == "HEAD" ? "GET" : method;
  const std::string routed = methodOf(api_, url);
  if (routed.empty()) return Reply{{404, api_.errorBody("there is no " + url + " here")}, ""};
  if (asked != routed) return Reply{{405, api_.errorBody(url + " takes " + routed + " only")}, routed};
  if (routed == "GET") return std::nullopt;

  // A page of another site may post here: a simple request it can send without asking, and
  // whose answer it cannot read, must still not run anything.
  const std::vector<std::string> origins = headerValues(connection, "Origin");
  if (!origins.empty() && (origins.size() > 1 || !sameText(origins.front(), "http://" + host)))
    return Reply{{403, api_.errorBody("the request comes from another site's page (Origin)")}, ""};
  const std::vector<std::string> types = headerValues(connection, "Content-Type");
  if (types.size() != 1 || !sameText(mediaType(types.front()), kJsonType))
    return Reply{
        {415, api_.errorBody("the request's body must be JSON, sent as Content-Type: application/json")}, ""};
  const std::vector<std::string> lengths = headerValues(connection, "Content-Length");
  if (lengths.size() > 1 || (exchange.chunked && !lengths.empty()))
    return Reply{{400, api_.errorBody("the request gives its body's length more than once")}, ""};
  // Another coding of the body, or chunks within chunks, has an end the server cannot find.
  const std::vector<std::string> codings = headerValues(connection, "Transfer-Encoding");
  if (exchange.chunked && (codings.size() != 1 || !sameText(codings.front(), "chunked")))
    return Reply{
        {501, api_.errorBody("the request's body must be sent chunked or with its length, in no other coding "
                             "(Transfer-Encoding)")},
        ""};
  if (lengths.empty() && !exchange.chunked)
    return Reply{
        {411, api_.errorBody("the request must give its body's length (Content-Length) or send it chunked")},
        ""};
  if (!lengths.empty()) {
    const std::string& length = lengths.front();
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)
      return Reply{{400, api_.errorBody("the request's Content-Length is not a number")}, ""};
    if (length.size() > 9 || std::stoul(length) > kMaxBodyBytes)
      return Reply{{413, api_.errorBody("the request's body is larger than 1 MiB")}, ""};
  }
  exchange.form = url.substr(kApiPrefix.size());
  return std::nullopt;
}

MHD_Result Routes::whole(MHD_Connection* connection, const std::shared_ptr<Exchange>& exchange) {
  if (exchange->refused) return send(connection, *exchange->refused);
  if (exchange->page) return MHD_queue_response(connection, MHD_HTTP_OK, page_);
  if (exchange->form.empty()) return send(connection, {api_.version(), ""});
  if (exchange->bodyBytes > kMaxBodyBytes)
    return send(connection, {{413, api_.errorBody("the request's body is larger than 1 MiB")}, ""});
  if (!exchange->started) {
    exchange->started = true;
    ++searching_;
    watch_.arrived(exchange->fd);
    ServedApi::Search search =
        api_.search(exchange->form, exchange->body, exchange->arrival,
                    [exchange](ApiAnswer answer) { exchange->settle(std::move(answer)); });
    release(*exchange);
    std::unique_lock lock(exchange->mutex);
    if (!exchange->answer) {
      exchange->search = std::move(search);
      exchange->suspended = true;
      MHD_suspend_connection(connection);
      lock.unlock();
      // A client that leaves stops its search; the connection is resumed to be closed.
      watch_.waitFor(exchange->fd, [this, exchange] {
        ServedApi::Search gone;
        {
          const std::lock_guard guard(exchange->mutex);
          gone = exchange->search;
        }
        exchange->settle({503, api_.errorBody("the client has gone")});
        api_.callOff(gone);
      });
      return MHD_YES;
    }
  }
  // Resumed, or answered at once.
  watch_.resumed(exchange->fd);
  std::optional<ApiAnswer> answer;
  {
    const std::lock_guard lock(exchange->mutex);
    answer = exchange->answer;
  }
  return send(connection, {std::move(*answer), ""});
}

MHD_Result Routes::handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                          std::size_t* uploadSize, void** request) {
  if (!*request) {
    auto exchange = std::make_shared<Exchange>();
    exchange->connection = connection;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
      exchange->fd = info->connect_fd;
    *request = new std::shared_ptr<Exchange>(exchange);
    exchange->chunked = !headerValues(connection, "Transfer-Encoding").empty();
    exchange->bodyComing =
        exchange->chunked || std::ranges::any_of(headerValues(connection, "Content-Length"),
                                                 [](const std::string& length) { return length != "0"; });
    exchange->refused = refusal(connection, url, method, *exchange);
    exchange->page = !exchange->refused && exchange->form.empty() && std::string_view(url) == "/";
    if (!exchange->form.empty()) return MHD_YES;
    watch_.arrived(exchange->fd);
    // A body that is refused is not read: the answer goes at once, and the library closes the
    // connection after it. Otherwise the answer waits for the request's end, so that the
    // connection stays open for the next one.
    if (exchange->refused && exchange->bodyComing) return send(connection, *exchange->refused);
    return MHD_YES;
  }
  const std::shared_ptr<Exchange>& exchange = *static_cast<std::shared_ptr<Exchange>*>(*request);
  if (*uploadSize > 0 && exchange->refused) {
    *uploadSize = 0;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // The pieces of a body come as they arrive, chunked or not: counted whatever their encoding,
    // kept up to the limit, and the answer given as soon as it is passed.
    const std::size_t piece = *uploadSize;
    *uploadSize = 0;
    exchange->bodyBytes += piece;
    if (exchange->bodyBytes > kMaxBodyBytes) {
      release(*exchange);
      refuseMidBody(exchange->fd, "413 Content Too Large",
                    api_.errorBody("the request's body is larger than 1 MiB"));
      return MHD_NO;
    }
    if (bodyBytesHeld_ + piece > kMaxBodyBytesHeld) {
      release(*exchange);
      refuseMidBody(exchange->fd, "503 Service Unavailable",
                    api_.errorBody("the server is reading too many requests at once; try again shortly"),
                    "Retry-After: 1\r\n");
      return MHD_NO;
    }
    exchange->body.append(upload, piece);
    bodyBytesHeld_ += piece;
    return MHD_YES;
  }
  return whole(connection, exchange);
}

void Routes::release(Exchange& exchange) {
  bodyBytesHeld_ -= exchange.body.size();
  std::string().swap(exchange.body);
}

void Routes::completed(MHD_Connection* connection, void** request) {
  auto* exchange = static_cast<std::shared_ptr<Exchange>*>(*request);
  release(**exchange);
  if ((*exchange)->started) --searching_;
  delete exchange;
  *request = nullptr;
  if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
    watch_.answered(info->connect_fd);
}

}  // namespace compcalc
