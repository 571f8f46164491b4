// compcalc - a scriptable, ranked, tolerance-guaranteed finder of standard component values.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "compcalc/program.hpp"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) then fails the write with EFBIG, which is reported, instead of
  // ending the process in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  return compcalc::runCompcalc(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                               std::cerr);
}
