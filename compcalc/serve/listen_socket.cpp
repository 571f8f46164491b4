/*
 * Turns an address into a bound, listening TCP socket, and separately tells whether an address
 * stays within loopback. Both entry points resolve the address afresh through one helper, whose
 * result frees the address list when it goes out of scope. The listening path tries each resolved
 * address at one port before it moves to the next port, and the first success ends the search.
 */
#include "compcalc/serve/listen_socket.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "compcalc/cli/usage_error.hpp"

namespace compcalc {

namespace {

constexpr int kDefaultPort = 8080;
constexpr int kPortsTried = 100;  // 8080 and the next 99, when no port is given

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The addresses a server may bind for `address`, or none.
Addresses resolve(const std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // Null stands for failure: unique_ptr skips its deleter for null, so callers need only test the
  // holder.
  if (getaddrinfo(address.c_str(), "0", &hints, &found) != 0) found = nullptr;
  return Addresses(found, freeaddrinfo);
}

bool loopbackAddress(const addrinfo& address) {
  if (address.ai_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.ai_addr);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ai_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address.ai_addr)->sin6_addr;
    // A mapped address carries its IPv4 octets in bytes 12 to 15, so byte 12 is the first octet.
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  }
  return false;
}

void setPort(addrinfo& address, int port) {
  const auto value = htons(static_cast<std::uint16_t>(port));
  if (address.ai_family == AF_INET) reinterpret_cast<sockaddr_in*>(address.ai_addr)->sin_port = value;
  if (address.ai_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(address.ai_addr)->sin6_port = value;
}

// A socket listening on `address` at `port`, or -1; with `port` 0, `port` becomes the one chosen.
int listenAt(addrinfo& address, int& port) {
  setPort(address, port);
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  // Only an old connection's TIME_WAIT may be reused; SO_REUSEPORT would let a second server share
  // a port in use.
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (bind(fd, address.ai_addr, address.ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    close(fd);
    return -1;
  }
  // Asked of the bound socket, since a request for port 0 learns its number only after bind; a
  // failed attempt leaves the caller's port unchanged.
  port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

}  // namespace

bool loopbackOnly(const std::string& address) {
  const Addresses addresses = resolve(address);
  if (!addresses) return false;
  for (const addrinfo* each = addresses.get(); each; each = each->ai_next) {
    // One address outside loopback decides for the whole name, even when others are loopback.
    if (!loopbackAddress(*each)) return false;
  }
  return true;
}

ListeningSocket listenOn(const std::string& address, std::optional<int> port) {
  const Addresses addresses = resolve(address);
  const int first = port ? *port : kDefaultPort;
  // Both ends are included: 8080 + 100 - 1 = 8179. A given port, 0 too, makes a single round.
  const int last = port ? *port : kDefaultPort + kPortsTried - 1;
  for (int tried = first; addresses && tried <= last; ++tried) {
    for (addrinfo* each = addresses.get(); each; each = each->ai_next) {
      int chosen = tried;
      const int fd = listenAt(*each, chosen);
      if (fd >= 0) return {fd, chosen};
    }
  }
  const std::string ports =
      first == last ? std::to_string(first) : std::to_string(first) + " to " + std::to_string(last);
  // An address that did not resolve ends here as well, as the loop never runs for it.
  throw UsageError{"cannot listen on " + address + " port " + ports +
                   ": the port is in use or the address is not this machine's"};
}

}  // namespace compcalc
