// compcalc - a scriptable, ranked, tolerance-guaranteed finder of standard component values.
#include <iostream>
#include <string>
#include <vector>

#include "compcalc/cli/subcommands.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = compcalc::runCompcalc(arguments, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 2;
}
