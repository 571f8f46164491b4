// Runs one of the real calculators as a user would, with its standard input from a file and its
// standard output into one, in a scratch working folder of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rc::testing {

struct ProgramRun {
  std::string console;  // everything the program wrote on standard output
  int exitStatus = -1;  // -1 when it was ended by a signal
  int signalNumber = 0;
  std::filesystem::path folder;  // the working folder, with the report files the run left

  std::string report(const std::string& name) const;
};

// Where the built programs are (the build folder, passed in by CMake).
std::filesystem::path programPath(const std::string& name);

// A fresh, empty scratch folder.
std::filesystem::path scratchFolder();

struct RunOptions {
  std::filesystem::path folder;  // empty: a fresh scratch folder
  std::string standardOutput;    // empty: a file that is captured; otherwise a path such as /dev/full
  bool closeStandardOutput = false;
  long fileSizeLimitBytes = -1;  // RLIMIT_FSIZE, with SIGXFSZ left at its default
  long pipeReadLimit = -1;  // 0 or more: standard output is a pipe whose reader takes this many bytes, then goes away
};

ProgramRun runProgram(const std::string& name, const std::string& input, const RunOptions& options = {});

// The failure position differs between builds; transcripts compare with it masked.
std::string maskFailurePosition(std::string text);

std::string readFile(const std::filesystem::path& path);

// Compares `actual` with the golden file `name` in tests/golden, or rewrites the golden file when
// RC_UPDATE_GOLDEN is set in the environment.
void expectGolden(const std::string& name, const std::string& actual);

// The lines of a CR LF text, without their line ends.
std::vector<std::string> crlfLines(const std::string& text);

}  // namespace rc::testing
