// compcalc serve: the searching subcommands as a local page and JSON API.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace compcalc {

// runServe - serves (reading nothing from `in`) until SIGINT or SIGTERM, then returns 0; throws UsageError
// for a bad option or an address and port it cannot listen on (status 2) and HelpRequest for --help.
int runServe(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace compcalc
