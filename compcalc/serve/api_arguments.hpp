// The JSON object of an API request turned into the argument words of the subcommand it names, so
// that the request runs through the command line's own parser and answers in its words.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/cli/option_listing.hpp"

namespace compcalc {

// apiArguments - `compcalc SUBCOMMAND ... --format json` for the request's object, whose keys are
// option names without their dashes ("vin") or a positional's name ("value") and whose values are
// texts in the tool's notation or numbers; true sets a flag, false and null leave an option out.
// Nothing that reads or writes a file gets through: @FILE, --output, and --format or --help, which
// the API fixes. Throws UsageError in the tool's manner for anything else it cannot take.
std::vector<std::string> apiArguments(const std::string& subcommand, const nlohmann::json& request,
                                      const std::vector<OptionEntry>& options);

}  // namespace compcalc
