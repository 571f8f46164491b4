/*
 * Reads a file in chunks of up to 64 KiB until a read returns 0, with a guard closing the
 * descriptor on return or throw.
 */
#include "compcalc/model/file_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace compcalc {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string readFileText(const std::string& path, std::size_t maxBytes) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw FileReadError(std::strerror(errno));
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileReadError(std::strerror(errno));
    if (got == 0) return text;
    // The text never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes 10 and 8
    // held, a read of 3 exceeds 2 and throws before appending.
    if (static_cast<std::size_t>(got) > maxBytes - text.size())
      throw FileReadError("it holds more than " + std::to_string(maxBytes) + " bytes");
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace compcalc
