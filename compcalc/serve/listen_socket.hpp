// The socket the server listens on, made before the server starts: the address resolved and
// judged loopback or not, the port bound.
#pragma once

#include <optional>
#include <string>

namespace compcalc {

// loopbackOnly - whether `address` (a name or a numeric address) resolves to loopback addresses
// only: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6 (::ffff:127.0.0.1); false when it
// resolves to none, and for the wildcards (0.0.0.0, ::, 0), which take every address.
bool loopbackOnly(const std::string& address);

struct ListeningSocket {
  int fd = -1;  // listening, with the system's longest queue of connections
  int port = 0;
};

// listenOn - a socket listening on `address` (its first resolved address that binds), port
// `port`: 0 lets the system choose, none takes 8080 or the first free one of the next 99. Throws
// UsageError naming the address and the ports tried.
ListeningSocket listenOn(const std::string& address, std::optional<int> port);

}  // namespace compcalc
