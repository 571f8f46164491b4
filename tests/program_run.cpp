#include "program_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rc::testing {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ProgramRun::report(const std::string& name) const {
  return readFile(folder / name);
}

fs::path programPath(const std::string& name) {
  return fs::path(RC_PROGRAM_DIR) / name;
}

namespace {

// Removes the scratch folders of this test process when it ends.
struct ScratchFolders {
  std::vector<fs::path> made;
  ~ScratchFolders() {
    std::error_code ignored;
    for (const fs::path& folder : made) fs::remove_all(folder, ignored);
  }
};

ScratchFolders scratchFolders;

}  // namespace

fs::path scratchFolder() {
  static std::atomic<int> next{0};
  const fs::path folder =
      fs::temp_directory_path() / ("rc-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  scratchFolders.made.push_back(folder);
  return folder;
}

ProgramRun runProgram(const std::string& name, const std::string& input, const RunOptions& options) {
  ProgramRun run;
  run.folder = options.folder.empty() ? scratchFolder() : options.folder;
  const fs::path inputPath = run.folder / ".stdin";
  const fs::path outputPath = run.folder / ".stdout";
  std::ofstream(inputPath, std::ios::binary) << input;
  const std::string program = programPath(name).string();
  const std::string outputTarget =
      options.standardOutput.empty() ? outputPath.string() : options.standardOutput;

  int outputPipe[2] = {-1, -1};
  if (options.pipeReadLimit >= 0 && ::pipe(outputPipe) != 0) ADD_FAILURE() << "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(run.folder.c_str()) != 0) ::_exit(127);
    const int in = ::open(inputPath.c_str(), O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    if (options.closeStandardOutput) {
      ::close(STDOUT_FILENO);
    } else if (options.pipeReadLimit >= 0) {
      ::dup2(outputPipe[1], STDOUT_FILENO);
      ::close(outputPipe[0]);
      ::close(outputPipe[1]);
    } else {
      const int out = ::open(outputTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
    }
    if (options.fileSizeLimitBytes >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimitBytes),
                         static_cast<rlim_t>(options.fileSizeLimitBytes)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (options.pipeReadLimit >= 0) {
    ::close(outputPipe[1]);
    char block[4096];
    while (static_cast<long>(run.console.size()) < options.pipeReadLimit) {
      const std::size_t wanted =
          std::min<std::size_t>(sizeof block, options.pipeReadLimit - run.console.size());
      const ssize_t received = ::read(outputPipe[0], block, wanted);
      if (received <= 0) break;
      run.console.append(block, static_cast<std::size_t>(received));
    }
    ::close(outputPipe[0]);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signalNumber = WTERMSIG(status);
  if (options.pipeReadLimit < 0) run.console = readFile(outputPath);
  return run;
}

std::string maskFailurePosition(std::string text) {
  static const std::string kStart = "Runtime error ";
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t at = text.find(kStart); at != std::string::npos; at = text.find(kStart, at + 1)) {
    // "Runtime error NNN at XXXX:XXXX."
    const std::size_t position = at + kStart.size() + 7;
    if (position + 10 > text.size() || text.compare(position - 4, 4, " at ") != 0 ||
        text[position + 4] != ':' || text[position + 9] != '.')
      continue;
    bool hex = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 7, 8}) hex = hex && isHex(text[position + i]);
    if (hex) text.replace(position, 9, "####:####");
  }
  return text;
}

void expectGolden(const std::string& name, const std::string& actual) {
  const fs::path path = fs::path(RC_GOLDEN_DIR) / name;
  const std::string masked = maskFailurePosition(actual);
  if (std::getenv("RC_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << masked;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden file " << path;
  const std::string expected = readFile(path);
  EXPECT_TRUE(masked == expected) << name << " differs from its golden file (" << masked.size()
                                  << " bytes, expected " << expected.size() << ")";
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace rc::testing
