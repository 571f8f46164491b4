// The output floor of a run: writes given console bytes to standard output and given report bytes
// to a file, both in 128-byte blocks as the calculators' channels do, and nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

constexpr std::size_t kBlock = 128;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: output_floor CONSOLE_BYTES REPORT_BYTES REPORT_FILE\n");
    return 2;
  }
  const std::string console = readAll(argv[1]);
  const std::string report = readAll(argv[2]);
  const int reportFile = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // Interleave the blocks in proportion, as a run that writes each line to both does.
  std::size_t consoleAt = 0, reportAt = 0;
  while (consoleAt < console.size() || reportAt < report.size()) {
    if (consoleAt < console.size() &&
        (reportAt >= report.size() || consoleAt * report.size() <= reportAt * console.size())) {
      const std::size_t length = std::min(kBlock, console.size() - consoleAt);
      if (::write(STDOUT_FILENO, console.data() + consoleAt, length) < 0) return 1;
      consoleAt += length;
    } else {
      const std::size_t length = std::min(kBlock, report.size() - reportAt);
      if (::write(reportFile, report.data() + reportAt, length) < 0) return 1;
      reportAt += length;
    }
  }
  return ::close(reportFile) == 0 ? 0 : 1;
}
