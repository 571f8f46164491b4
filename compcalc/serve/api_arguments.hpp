// The JSON object of an API request turned into the argument words of the subcommand it names, so
// that the request runs through the command line's own parser and answers in its words.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/cli/option_listing.hpp"

namespace compcalc {

// A subcommand's run as the API makes it.
struct ApiCommand {
  std::vector<std::string> arguments;  // from the subcommand's name on
  std::string input;                   // its standard input
  std::string format = "json";         // the request's "format": "json" or "csv"
};

// The key whose text is a board: bom's BOARD, which the command line reads from a file or from
// standard input ("-"), takes the board's text itself here and reads it from standard input.
inline constexpr const char* kBoardKey = "board";

// apiCommand - `compcalc WORDS... OPTIONS --format FORMAT` for the request's object, whose keys are
// option names without their dashes ("vin") or a positional's name ("value", "board") and whose
// values are texts in the tool's notation or numbers, or for an option given any number of times
// ("target", solve's "formula") a list of them; true sets a flag, false and null leave an option
// out; "format" is "json" (the default) or "csv". Nothing that reads or writes a file gets
// through: "@" anywhere in a value or a board (no @FILE, nor one inside another option's value),
// --output, and --help. Throws UsageError in the tool's manner for anything else it cannot take.
ApiCommand apiCommand(const std::vector<std::string>& words, const nlohmann::json& request,
                      const std::vector<OptionEntry>& options);

}  // namespace compcalc
