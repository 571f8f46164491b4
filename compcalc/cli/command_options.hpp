// The options every searching subcommand shares (parts sets, --prefer, --top, --format, --output),
// read as texts by the command line and converted here, so that each error names its option.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/cli/command_line.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranking.hpp"

namespace compcalc {

// The texts of one component kind's parts options, as given.
struct PartsTexts {
  std::optional<std::string> series;
  std::optional<std::string> range;
  std::optional<std::string> values;
  std::optional<std::string> parts;
  std::optional<std::string> tolerance;
};

struct SharedTexts {
  PartsTexts resistors;
  PartsTexts capacitors;
  std::optional<std::string> prefer;
  std::optional<std::string> rank;
  std::optional<std::string> top;
  std::optional<std::string> format;
  std::optional<std::string> output;
  bool wide = false;
  std::optional<std::string> threads;
  std::optional<std::string> timeLimit;
};

// addPartsOptions - --series, --range, --values, --parts and, `withTolerance`, --tolerance with
// `prefix` after the dashes ("", "cap-", "upper-", "r1-").
void addPartsOptions(CommandLine& commandLine, PartsTexts& texts, const std::string& prefix,
                     const std::string& what, bool withTolerance = true);

// addToleranceOption - --tolerance with `prefix` after the dashes, alone: what a check of given
// networks takes of the parts options.
void addToleranceOption(CommandLine& commandLine, PartsTexts& texts, const std::string& prefix,
                        const std::string& what);

// anyGiven - whether any of the parts options was given.
bool anyGiven(const PartsTexts& texts);

// resolveOwnParts - one network's resistor parts: the `shared` options with the network's own
// (after "--" + `prefix`, such as "upper-") over them. A list of one value of its own is a fixed
// part, one of it unless its own part count says otherwise. Errors name the network's options when
// it has any.
PartsSet resolveOwnParts(const PartsOptions& shared, const PartsTexts& texts, const std::string& prefix);

// addSharedOptions - the resistor parts options, the capacitor ones when `withCapacitors`,
// --prefer, --rank, --top, --time-limit, --format, --output, --wide and --threads.
void addSharedOptions(CommandLine& commandLine, SharedTexts& texts, bool withCapacitors);

// addOutputOptions - --format, --output and --wide: all a check of given networks takes of the
// shared options, as it ranks nothing.
void addOutputOptions(CommandLine& commandLine, SharedTexts& texts);

// addThreadsOption - --threads, which readOutputOptions reads.
void addThreadsOption(CommandLine& commandLine, SharedTexts& texts);

// readPartsOptions - the options the texts set, converted.
PartsOptions readPartsOptions(const PartsTexts& texts, const std::string& prefix, ComponentKind kind);

// readRank - --rank: simple (the default) or error.
RankOrder readRank(const SharedTexts& texts);

// rankName - "simple" or "error"; rankLine - the order in words, for the echo.
std::string rankName(RankOrder order);
std::string rankLine(RankOrder order);

// readOutputOptions - --top (default kDefaultTop, at most kMaxTop), --format (table, csv, json;
// without it the extension of --output FILE, .csv or .json in any case, else table), --output and
// --wide.
OutputOptions readOutputOptions(const SharedTexts& texts);

// readPrefer - the line's --prefer, else the inherited one, else none.
PreferredValues readPrefer(const SharedTexts& texts, const InheritedOptions& inherited);

// optionalQuantity - readQuantity of a text that may be absent.
std::optional<double> optionalQuantity(const std::string& option, const std::optional<std::string>& text,
                                       Unit unit);

// readSpread - "VALUE" (exact) or "MIN..MAX", its middle the nominal value; a UsageError names
// the option.
Spread readSpread(const std::string& option, const std::string& text, Unit unit);

// readSpread - "VALUE" ±the tolerance text (absent: exact), or "MIN..MAX" with no tolerance text.
Spread readSpread(const std::string& option, const std::string& text, Unit unit,
                  const std::string& toleranceOption, const std::optional<std::string>& toleranceText);

// requiredQuantity - readQuantity, or a UsageError "OPTION is required".
double requiredQuantity(const std::string& option, const std::optional<std::string>& text, Unit unit);

// partsJson - a parts set as the JSON request shows it.
nlohmann::json partsJson(const PartsSet& set);

}  // namespace compcalc
