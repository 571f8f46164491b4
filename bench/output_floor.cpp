// The output floor of a run: writes given console bytes to standard output and given report bytes
// to a file, both in 128-byte blocks as the calculators' channels do, and nothing else. It uses
// the C library only, so that its start-up is the least a process of this system can cost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Bytes {
  char* data = nullptr;
  std::size_t size = 0;
};

Bytes readAll(const char* path) {
  Bytes bytes;
  const int file = ::open(path, O_RDONLY);
  struct stat status {};
  if (file < 0 || ::fstat(file, &status) != 0) return bytes;
  bytes.size = static_cast<std::size_t>(status.st_size);
  bytes.data = static_cast<char*>(std::malloc(bytes.size + 1));
  std::size_t got = 0;
  for (ssize_t taken; got < bytes.size && (taken = ::read(file, bytes.data + got, bytes.size - got)) > 0;)
    got += static_cast<std::size_t>(taken);
  bytes.size = got;
  ::close(file);
  return bytes;
}

constexpr std::size_t kBlock = 128;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: output_floor CONSOLE_BYTES REPORT_BYTES REPORT_FILE\n");
    return 2;
  }
  const Bytes console = readAll(argv[1]);
  const Bytes report = readAll(argv[2]);
  const int reportFile = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // Interleave the blocks in proportion, as a run that writes each line to both does.
  std::size_t consoleAt = 0, reportAt = 0;
  while (consoleAt < console.size || reportAt < report.size) {
    if (consoleAt < console.size &&
        (reportAt >= report.size || consoleAt * report.size <= reportAt * console.size)) {
      const std::size_t length = console.size - consoleAt < kBlock ? console.size - consoleAt : kBlock;
      if (::write(STDOUT_FILENO, console.data + consoleAt, length) < 0) return 1;
      consoleAt += length;
    } else {
      const std::size_t length = report.size - reportAt < kBlock ? report.size - reportAt : kBlock;
      if (::write(reportFile, report.data + reportAt, length) < 0) return 1;
      reportAt += length;
    }
  }
  return ::close(reportFile) == 0 ? 0 : 1;
}
