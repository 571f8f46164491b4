// The JSON API: each served subcommand runs through the command line's own entry with the
// request's options, on the search pool, and answers what `--format json` prints.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "compcalc/cli/option_listing.hpp"
#include "compcalc/serve/search_pool.hpp"

namespace compcalc {

struct ApiAnswer {
  int status = 200;  // the HTTP status
  std::string body;  // JSON
};

class Api {
 public:
  // Every search waits at most `timeout` (from 1 ms to an hour) for a worker and its end.
  Api(SearchPool& pool, std::chrono::milliseconds timeout);

  // served - whether POST /api/NAME runs a subcommand: every one but serve itself.
  bool served(const std::string& name) const;

  // options - the served subcommands and their options, for the page's forms.
  const std::map<std::string, std::vector<OptionEntry>>& options() const { return options_; }

  // search - POST /api/NAME with `body`: 200 with the report (its results empty and the shortfall
  // given when nothing passes), 400 for a usage error, 404 for no such subcommand, 503 when no worker freed
  // up in time, 504 when the search overran, 500 for any other failure; every error is {"error": "..."}.
  ApiAnswer search(const std::string& name, const std::string& body);

  // version - GET /api/version: {"version": "compcalc X.Y.Z"}.
  ApiAnswer version() const;

 private:
  SearchPool& pool_;
  std::chrono::milliseconds timeout_;
  std::map<std::string, std::vector<OptionEntry>> options_;
};

// errorBody - {"error": MESSAGE}.
std::string errorBody(const std::string& message);

}  // namespace compcalc
