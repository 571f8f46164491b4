// The JSON API: each served subcommand runs through the command line's own entry with the
// request's options, on the search pool, and answers what `--format json` prints.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compcalc/cli/option_listing.hpp"
#include "compcalc/serve/search_pool.hpp"

namespace compcalc {

inline constexpr const char* kJsonType = "application/json";

struct ApiAnswer {
  int status = 200;                     // the HTTP status
  std::string body;                     // JSON, unless contentType says otherwise
  std::string contentType = kJsonType;  // its Content-Type
  int retryAfterSeconds = 0;            // a Retry-After, when above 0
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
  using Answered = std::function<void(ApiAnswer)>;
  using Search = std::shared_ptr<SearchPool::Search>;

  // Every search ends at most `timeout` (from 1 ms to an hour) after its request arrived, waiting
  // for a worker included.
  Api(SearchPool& pool, std::chrono::milliseconds timeout);

  // forms - every subcommand but serve itself, check once per circuit, in --help's order.
  const std::vector<ServedForm>& forms() const { return forms_; }

  // served - the form POST /api/NAME runs, or nullptr.
  const ServedForm* served(const std::string& name) const;

  // search - starts POST /api/NAME with `body`, which arrived at `arrival`; `answered` gets, once
  // and on whichever thread settles it (this one for what needs no search): 200 with what
  // --format json prints (its results empty and its shortfall given when nothing passes), 400 for
  // a usage error or a body that is no request, 404 for no such form, 503 with a Retry-After when
  // the queue is full or the searches' memory is taken, 503 when the server stops, 504 when the
  // time limit passed, 500 for any other failure; every error is {"error": "..."}. With "format":
  // "csv" the 200 is what --format csv prints, as text/csv. Returns the search for callOff, or
  // nullptr when it was answered at once. Nobody is answered for a search called off.
  Search search(const std::string& name, const std::string& body, SearchPool::Clock::time_point arrival,
                Answered answered);

  // callOff - the client of `search` has gone: the search stops and answers nobody.
  void callOff(const Search& search) { pool_.callOff(search); }

  // version - GET /api/version: {"version": "compcalc X.Y.Z"}.
  const ApiAnswer& version() const { return version_; }

 private:
  SearchPool& pool_;
  std::chrono::milliseconds timeout_;
  std::vector<ServedForm> forms_;
  ApiAnswer version_;
};

// The most nested arrays and objects a request may hold: an option's value is a text, a number or
// a list of them, so two levels do; the rest only bounds the parser's work and the answer's text.
inline constexpr int kMaxRequestDepth = 16;

// errorBody - {"error": MESSAGE}.
std::string errorBody(const std::string& message);

}  // namespace compcalc
