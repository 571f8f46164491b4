/*
 * Runs the program under test in a forked child and compares text with golden files. The child's
 * streams go through files, so the parent just waits for it to end and reads them back, with no
 * pipe to drain. Captured output and golden files share one binary reader.
 */
#include "compcalc_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace compcalc::testing {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

Run runCompcalc(const std::vector<std::string>& arguments, const std::string& input) {
  Run run;
  std::string pattern = (std::filesystem::temp_directory_path() / "compcalc_run.XXXXXX").string();
  // mkdtemp writes the unique name over the X's, so it needs a mutable buffer.
  run.folder = mkdtemp(pattern.data());
  const auto scratch = run.folder / ".run";
  std::filesystem::create_directory(scratch);
  // The temporary stream closes with this statement, so the input is written before the fork.
  std::ofstream(scratch / "in", std::ios::binary) << input;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    const int in = open((scratch / "in").c_str(), O_RDONLY);
    const int out = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(COMPCALC_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(COMPCALC_PROGRAM, argv.data());
    // Reached only if execv fails; _exit skips the exit handlers inherited from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readFile(scratch / "out");
  run.err = readFile(scratch / "err");
  std::filesystem::remove_all(scratch);
  return run;
}

void expectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = std::filesystem::path(COMPCALC_GOLDEN_DIR) / name;
  if (std::getenv("COMPCALC_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path;
  EXPECT_EQ(actual, readFile(path)) << "differs from " << path;
}

}  // namespace compcalc::testing
