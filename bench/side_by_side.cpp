// Whole-process times of two commands, run alternately so that both see the same machine load:
//   side_by_side RUNS IN_A OUT_A PROGRAM_A [ARGS...] ';' IN_B OUT_B PROGRAM_B [ARGS...]
// Each command runs with standard input from IN and standard output into OUT (truncated every
// run), in the current folder. Prints the median of the per-pair ratios A/B with their range, and
// the median times. A shell would add its own start-up to both sides and pull the ratio towards 1,
// hence this small launcher.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string input;
  std::string output;
  std::vector<char*> arguments;  // ends in nullptr
};

// Whole-process wall time of one run, in seconds; exits on a launch failure.
double timedRun(const Command& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, command.output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  if (posix_spawn(&child, command.arguments[0], &actions, nullptr, command.arguments.data(), environ) != 0) {
    std::perror(command.arguments[0]);
    std::exit(2);
  }
  int status;
  ::waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fprintf(
        stderr,
        "usage: side_by_side RUNS IN_A OUT_A PROGRAM_A [ARGS...] ';' IN_B OUT_B PROGRAM_B [ARGS...]\n");
    std::exit(2);
  };
  if (argc < 9) usage();
  const int runs = std::atoi(argv[1]);
  Command commands[2];
  int at = 2;
  for (Command& command : commands) {
    if (argc - at < 3) usage();
    command.input = argv[at++];
    command.output = argv[at++];
    while (at < argc && std::string(argv[at]) != ";") command.arguments.push_back(argv[at++]);
    command.arguments.push_back(nullptr);
    ++at;
  }
  if (runs < 1 || commands[1].arguments.size() < 2) usage();

  timedRun(commands[0]);  // warm the caches of both before measuring
  timedRun(commands[1]);
  std::vector<double> ratios, timesA, timesB;
  for (int run = 0; run < runs; ++run) {
    const double a = timedRun(commands[0]);
    const double b = timedRun(commands[1]);
    ratios.push_back(a / b);
    timesA.push_back(a);
    timesB.push_back(b);
  }
  std::printf("ratio %.2f (%.2f to %.2f over %d runs), %.2f ms against %.2f ms\n", median(ratios),
              *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), runs, median(timesA) * 1e3,
              median(timesB) * 1e3);
}
