// Runs the real compcalc with arguments, in a scratch folder of its own, its standard output and
// standard error captured in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace compcalc::testing {

struct Run {
  std::string out;
  std::string err;
  int status = -1;               // -1 when a signal ended it
  std::filesystem::path folder;  // the working folder, with whatever the run left there
};

// runCompcalc - the program on `arguments`, standard input from `input`.
Run runCompcalc(const std::vector<std::string>& arguments, const std::string& input = "");

std::string readFile(const std::filesystem::path& path);

// expectGolden - `actual` equals tests/compcalc/golden/NAME byte for byte; with COMPCALC_UPDATE_GOLDEN
// set in the environment the golden file is rewritten instead.
void expectGolden(const std::string& name, const std::string& actual);

}  // namespace compcalc::testing
