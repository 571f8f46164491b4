// Whole files read into memory with a bound, and every failure said with the system's words.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace compcalc {

// Why a file could not be read: the system's text ("Is a directory", "Input/output error") or
// that it holds more than the bound.
class FileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// readFileText - the content of `path`, at most `maxBytes`; throws FileReadError when it cannot be
// opened or read, or when it holds more. Reads no more than maxBytes + 1 bytes, so an endless
// file such as /dev/zero ends the read at once.
std::string readFileText(const std::string& path, std::size_t maxBytes);

}  // namespace compcalc
