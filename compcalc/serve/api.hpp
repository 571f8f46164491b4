// The JSON API: each served subcommand runs through the command line's own entry with the
// request's options, on the search pool, and answers what `--format json` prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "compcalc/cli/option_listing.hpp"
#include "compcalc/serve/search_pool.hpp"

namespace compcalc {

struct ApiAnswer {
  int status = 200;  // the HTTP status
  std::string body;  // JSON
  std::string contentType = "application/json";
};

// One form of the page and route of the API: a subcommand, or a circuit of check.
struct ServedForm {
  std::string name;                // "divider", "check/divider": POST /api/NAME
  std::vector<std::string> words;  // the command line's words before the options: {"check", "divider"}
  std::string summary;             // one line about it
  std::vector<OptionEntry> options;
};

class Api {
 public:
  // Every search waits at most `timeout` (from 1 ms to an hour) for a worker and its end.
  Api(SearchPool& pool, std::chrono::milliseconds timeout);

  // forms - every subcommand but serve itself, check once per circuit, in --help's order.
  const std::vector<ServedForm>& forms() const { return forms_; }

  // served - the form POST /api/NAME runs, or nullptr.
  const ServedForm* served(const std::string& name) const;

  // search - POST /api/NAME with `body`: 200 with what --format json prints (its results empty and
  // its shortfall given when nothing passes), 400 for a usage error, 404 for no such form, 503 when
  // no worker freed up in time, 504 when the search overran, 500 for any other failure; every error
  // is {"error": "..."}. With "format": "csv" the 200 is what --format csv prints, as text/csv.
  ApiAnswer search(const std::string& name, const std::string& body);

  // version - GET /api/version: {"version": "compcalc X.Y.Z"}.
  ApiAnswer version() const;

 private:
  SearchPool& pool_;
  std::chrono::milliseconds timeout_;
  std::vector<ServedForm> forms_;
};

// errorBody - {"error": MESSAGE}.
std::string errorBody(const std::string& message);

}  // namespace compcalc
