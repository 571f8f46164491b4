// The server's routes: the page at /, GET /api/version, POST /api/SUBCOMMAND (/api/check/CIRCUIT),
// and nothing else.
#pragma once

#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

namespace compcalc {

class ServedApi;

// The most a request's body may hold.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// installRoutes - the routes on `server`: 404 for any other path, 405 with Allow for a known path
// asked with another method, 413 for a body above kMaxBodyBytes; every error's body is
// {"error": "..."}.
void installRoutes(httplib::Server& server, ServedApi& api, std::string page);

}  // namespace compcalc
