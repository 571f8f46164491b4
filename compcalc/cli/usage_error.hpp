// The one error a request can have: an option (or the command line as a whole) and what is wrong
// with it. The top level prints it as `compcalc: --vin: "5x" is not a voltage` and exits with
// status 2.
#pragma once

#include <string>
#include <utility>

namespace compcalc {

struct UsageError {
  // An option's fault: "OPTION: TEXT".
  UsageError(std::string optionName, const std::string& text)
      : option(std::move(optionName)), message(option + ": " + text) {}
  // A fault of the command line as a whole, or one whose message already names where it is
  // ("a subcommand is required", "board.txt:3: ...").
  explicit UsageError(std::string wholeMessage) : message(std::move(wholeMessage)) {}

  std::string option;   // "--vin", "VALUE"; empty for the command line as a whole
  std::string message;  // everything after "compcalc: "
};

}  // namespace compcalc
