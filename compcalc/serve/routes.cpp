#include "compcalc/serve/routes.hpp"

#include <httplib.h>

#include "compcalc/serve/server_module.hpp"

namespace compcalc {

namespace {

constexpr const char* kJson = "application/json";
const std::string kApiPrefix = "/api/";

// The method a path answers to, or nothing for a path the server does not have.
std::string methodOf(const ServedApi& api, const std::string& path) {
  if (path == "/" || path == "/api/version") return "GET";
  if (path.starts_with(kApiPrefix)) {
    const std::string name = path.substr(kApiPrefix.size());
    if (api.serves(name)) return "POST";
  }
  return "";
}

void answer(httplib::Response& response, const ApiAnswer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, answer.contentType);
}

// A path that is not routed for the request's method.
void misrouted(const ServedApi& api, const httplib::Request& request, httplib::Response& response) {
  const std::string method = methodOf(api, request.path);
  if (method.empty()) {
    answer(response, {404, api.errorBody("there is no " + request.path + " here")});
    return;
  }
  answer(response, {405, api.errorBody(request.path + " takes " + method + " only")});
  response.set_header("Allow", method);
}

std::string statusText(int status) {
  switch (status) {
    case 400:
      return "the request cannot be read";
    case 413:
      return "the request is larger than 1 MiB";
    case 414:
      return "the address is too long";
    default:
      return "the request failed with HTTP status " + std::to_string(status);
  }
}

}  // namespace

void installRoutes(httplib::Server& server, ServedApi& api, std::string page) {
  server.set_payload_max_length(kMaxBodyBytes);
  server.Get("/", [page = std::move(page)](const httplib::Request&, httplib::Response& response) {
    response.set_content(page, "text/html; charset=utf-8");
    // The page runs its own script and style only and talks to this server only.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                        "img-src data: blob:; connect-src 'self'; form-action 'self'");
  });
  server.Get("/api/version", [&api](const httplib::Request&, httplib::Response& response) {
    answer(response, api.version());
  });
  // A subcommand, or check's circuit after it: /api/divider, /api/check/divider.
  server.Post(R"(/api/([a-z][a-z0-9-]*(?:/[a-z][a-z0-9-]*)?))",
              [&api](const httplib::Request& request, httplib::Response& response) {
                if (!api.serves(request.matches[1])) {
                  misrouted(api, request, response);
                  return;
                }
                answer(response, api.search(request.matches[1], request.body));
              });
  const auto other = [&api](const httplib::Request& request, httplib::Response& response) {
    misrouted(api, request, response);
  };
  server.Get(".*", other);
  server.Post(".*", other);
  server.Put(".*", other);
  server.Patch(".*", other);
  server.Delete(".*", other);
  server.Options(".*", other);
  // The errors the library answers itself (a body above the limit, an unreadable request) get a
  // message too.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([&api](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(api.errorBody(statusText(response.status)), kJson);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [&api](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        answer(response, {500, api.errorBody("the server failed to answer")});
      });
}

}  // namespace compcalc
