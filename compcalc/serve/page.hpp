// The served page: its HTML, style and script (compcalc/serve/page/, compiled in) as one document,
// with the served subcommands' options embedded for its forms.
#pragma once

#include <string>

namespace compcalc {

class Api;

// servedPage - the page for the subcommands `api` serves.
std::string servedPage(const Api& api);

}  // namespace compcalc
