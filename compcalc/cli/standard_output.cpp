#include "compcalc/cli/standard_output.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "compcalc/cli/output_error.hpp"

namespace compcalc {

void writeStandardOutput(std::ostream& out, std::string_view text) {
  // std::cout writes through C's stdout, whose failing write(2) leaves its reason in errno.
  errno = 0;
  out << text;
  out.flush();
  if (out) return;
  const int error = errno;
  throw OutputError(std::string("standard output: ") +
                    (error != 0 ? std::strerror(error) : "cannot be written"));
}

}  // namespace compcalc
