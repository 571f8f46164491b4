/*
 * Registers the options that subcommands share and turns the texts given for them into values. The
 * add functions hand the command line references to fields of PartsTexts and SharedTexts, a parse
 * fills those fields, and the read functions convert them afterwards, so the texts must outlive
 * the parse and be read after it. An option that was not given stays an empty optional, which lets
 * a network's own options be laid over shared or inherited ones. A text that does not convert ends
 * in a UsageError naming its option.
 */
#include "compcalc/cli/command_options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/time_limit.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/search/search_threads.hpp"

namespace compcalc {

void addPartsOptions(CommandLine& commandLine, PartsTexts& texts, const std::string& prefix,
                     const std::string& what, bool withTolerance) {
  // The defaults resolveParts applies; a network's own options default to the shared ones.
  const bool shared = prefix.empty() || prefix == "cap-";
  // Compared with the exact word, so a phrase such as "upper network's resistor" gets the resistor
  // defaults.
  const bool capacitor = what == "capacitor";
  // Prefix "" yields " (default E24)" for the series and "cap-" yields " (default E6)"; "upper-"
  // yields nothing, since a network's own option falls back to the shared one and not to a
  // constant.
  const auto byDefault = [&](const std::string& value) { return shared ? " (default " + value + ")" : ""; };
  commandLine.option("--" + prefix + "series", texts.series,
                     what + " series: E3 E6 E12 E24 E48 E96 E192" + byDefault(capacitor ? "E6" : "E24"),
                     "E3..E192");
  commandLine.option("--" + prefix + "range", texts.range,
                     what +
                         " values from MIN..MAX of the series, inclusive; an open end keeps the default's" +
                         byDefault(capacitor ? "100p..10u" : "10..1M"),
                     "MIN..MAX");
  commandLine.option("--" + prefix + "values", texts.values, "own " + what + " stock: LIST or @FILE",
                     "LIST|@FILE");
  commandLine.option("--" + prefix + "parts", texts.parts,
                     "at most N " + what + "s per network: 1, 2 or 3" + byDefault("2"), "N");
  if (withTolerance) addToleranceOption(commandLine, texts, prefix, what);
}

void addToleranceOption(CommandLine& commandLine, PartsTexts& texts, const std::string& prefix,
                        const std::string& what) {
  const bool shared = prefix.empty() || prefix == "cap-";
  const std::string byDefault = what == "capacitor" ? " (default 5%)" : " (default 1%)";
  commandLine.option("--" + prefix + "tolerance", texts.tolerance,
                     what + " tolerance, such as 1%" + (shared ? byDefault : ""), "PCT");
}

bool anyGiven(const PartsTexts& texts) {
  return texts.series || texts.range || texts.values || texts.parts || texts.tolerance;
}

PartsSet resolveOwnParts(const PartsOptions& shared, const PartsTexts& texts, const std::string& prefix) {
  // With none of the network's options given, the shared options decide its parts, so an error has
  // to name "--values" and not an "--upper-values" nobody typed.
  const std::string own = anyGiven(texts) ? prefix : "";
  PartsOptions options = readPartsOptions(texts, own, ComponentKind::resistor);
  // Must come before the overlay, where a shared part count could no longer be told from the
  // network's own. With --parts 3 --upper-values 10k the upper network is one 10k part; adding
  // --upper-parts 2 allows two of them.
  if (options.values && options.values->size() == 1 && !options.maxParts) options.maxParts = 1;
  return resolveParts(overlay(shared, options), ComponentKind::resistor, "--" + own);
}

void addSharedOptions(CommandLine& commandLine, SharedTexts& texts, bool withCapacitors) {
  addPartsOptions(commandLine, texts.resistors, "", "resistor");
  if (withCapacitors) addPartsOptions(commandLine, texts.capacitors, "cap-", "capacitor");
  commandLine.option("--prefer", texts.prefer, "values already on the bill of materials: LIST or @FILE",
                     "LIST|@FILE");
  commandLine.option("--rank", texts.rank,
                     "simple (default): fewest parts, then fewest distinct values, then the worst case; "
                     "error: the worst case first",
                     "simple|error");
  commandLine.option("--top", texts.top,
                     fmt::format("the number of results (default {}, at most {})", kDefaultTop, kMaxTop),
                     "N");
  commandLine.option("--time-limit", texts.timeLimit,
                     fmt::format("the most seconds the search may take (default {}, at most {}); then the "
                                 "best found by then, marked as such",
                                 kDefaultTimeLimit, kMaxTimeLimit),
                     "SECONDS");
  addOutputOptions(commandLine, texts);
}

void addOutputOptions(CommandLine& commandLine, SharedTexts& texts) {
  commandLine.option("--format", texts.format, "table (default), csv or json", "table|csv|json");
  commandLine.option("--output", texts.output,
                     "write the report to FILE instead of standard output; FILE.csv and FILE.json pick the "
                     "format when --format is not given",
                     "FILE");
  commandLine.flag("--wide", texts.wide, "every column in the table, however wide it gets");
  // Included here, so a command that calls addOutputOptions must not call addThreadsOption as
  // well, or --threads is registered twice.
  addThreadsOption(commandLine, texts);
}

void addThreadsOption(CommandLine& commandLine, SharedTexts& texts) {
  commandLine.option("--threads", texts.threads,
                     fmt::format("threads of the search (default: every core it may run on; at most {}); the "
                                 "results are the same for any count",
                                 kMaxSearchThreads),
                     "N");
}

RankOrder readRank(const SharedTexts& texts) {
  // An absent text and "simple" mean the same; the comparison is exact, so "Simple" is refused.
  if (!texts.rank || *texts.rank == "simple") return RankOrder::simple;
  if (*texts.rank == "error") return RankOrder::error;
  throw UsageError{"--rank: \"" + *texts.rank + "\" is not simple or error"};
}

std::string rankLine(RankOrder order) {
  return order == RankOrder::simple ? "ranked simplest first (--rank simple), worst case at 0.001 %"
                                    : "ranked by worst case first (--rank error), at 0.001 %";
}

std::string rankName(RankOrder order) {
  return order == RankOrder::simple ? "simple" : "error";
}

std::optional<double> optionalQuantity(const std::string& option, const std::optional<std::string>& text,
                                       Unit unit) {
  if (!text) return std::nullopt;
  return readQuantity(option, *text, unit);
}

double requiredQuantity(const std::string& option, const std::optional<std::string>& text, Unit unit) {
  if (!text) throw UsageError{option + " is required"};
  return readQuantity(option, *text, unit);
}

namespace {

bool isRange(const std::string& text) {
  // Two adjacent dots make a range wherever they stand: "1.5" is a single value, while "1..5" and
  // "..5" are ranges.
  return text.find("..") != std::string::npos;
}

}  // namespace

Spread readSpread(const std::string& option, const std::string& text, Unit unit) {
  return isRange(text) ? spreadOver(readRange(option, text, unit))
                       : spreadAround(readQuantity(option, text, unit), 0);
}

Spread readSpread(const std::string& option, const std::string& text, Unit unit,
                  const std::string& toleranceOption, const std::optional<std::string>& toleranceText) {
  if (isRange(text)) {
    // A range already states both ends, so a tolerance on top of it would have two meanings and is
    // refused.
    if (toleranceText) throw UsageError{toleranceOption, "cannot go with a range " + option + " MIN..MAX"};
    return readSpread(option, text, unit);
  }
  const double nominal = readQuantity(option, text, unit);
  const double tolerance = optionalQuantity(toleranceOption, toleranceText, Unit::fraction).value_or(0);
  // Checked just when a text was given, as the message quotes it. "100k" with "10%" becomes a
  // nominal value of 100000 and a tolerance of 0.1.
  if (toleranceText) requirePercentBelow100(toleranceOption, *toleranceText, tolerance);
  return spreadAround(nominal, tolerance);
}

PartsOptions readPartsOptions(const PartsTexts& texts, const std::string& prefix, ComponentKind kind) {
  const Unit unit = unitOf(kind);
  const std::string dashes = "--" + prefix;
  PartsOptions options;
  // An own stock list replaces the series and its range, so it goes with neither; a series and a
  // range may be given together.
  if (texts.series && texts.values) throw UsageError{dashes + "values: cannot go with " + dashes + "series"};
  if (texts.range && texts.values) throw UsageError{dashes + "values: cannot go with " + dashes + "range"};
  options.series = texts.series;
  if (texts.range) options.range = readRange(dashes + "range", *texts.range, unit, RangeEnds::open);
  if (texts.values) options.values = readValueList(dashes + "values", *texts.values, unit);
  if (texts.parts) {
    const std::string& parts = *texts.parts;
    // The whole text is compared, so "02" and "2.0" are refused, and the conversion below can rely
    // on exactly one digit: '3' - '0' is 3.
    if (parts != "1" && parts != "2" && parts != "3")
      throw UsageError{dashes + "parts", "\"" + parts + "\" is not 1, 2 or 3"};
    options.maxParts = parts[0] - '0';
  }
  if (texts.tolerance) {
    // Kept as a fraction: "1%" is stored as 0.01.
    options.tolerance = readQuantity(dashes + "tolerance", *texts.tolerance, Unit::fraction);
    requirePercentBelow100(dashes + "tolerance", *texts.tolerance, *options.tolerance);
  }
  return options;
}

namespace {

// The format an --output file's name asks for: FILE.csv, FILE.json (in any case), else none.
std::optional<OutputFormat> formatOfFileName(const std::string& name) {
  // Compares backwards from both ends and lowers the case of the name alone, so the extension
  // passed in must be lower case. The length test keeps the comparison inside the name and leaves
  // a file called just ".csv" without a format. The cast is needed because std::tolower is
  // undefined for negative char values.
  const auto endsWith = [&](std::string_view extension) {
    return name.size() > extension.size() &&
           std::equal(extension.rbegin(), extension.rend(), name.rbegin(),
                      [](char e, char n) { return e == std::tolower(static_cast<unsigned char>(n)); });
  };
  if (endsWith(".csv")) return OutputFormat::csv;
  if (endsWith(".json")) return OutputFormat::json;
  return std::nullopt;
}

}  // namespace

OutputOptions readOutputOptions(const SharedTexts& texts) {
  OutputOptions output;
  if (texts.top) {
    const std::string& top = *texts.top;
    // Refuses an empty text, signs, spaces and a count of zero however written ("0", "000"). What
    // passes has a nonzero digit, which the subtraction below needs: "0000012" has 7 characters,
    // its first nonzero digit at 5, so two significant digits.
    if (top.empty() || !std::all_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        top.find_first_not_of('0') == std::string::npos) {
      throw UsageError{"--top", "\"" + top + "\" is not a count from 1"};
    }
    // More than six significant digits are above the bound whatever they are; six or fewer keep
    // std::stoul in range.
    if (top.size() - top.find_first_not_of('0') > 6 || std::stoul(top) > kMaxTop)
      throw UsageError{"--top", fmt::format("\"{}\" is more than {}", top, kMaxTop)};
    output.top = std::stoul(top);
  }
  if (texts.threads) {
    const std::string& threads = *texts.threads;
    // At most four digits keep std::stoi in range, and the test below stops at a false `count`
    // before converting. "0008" is 8, but "00008" is refused for its length.
    const bool count =
        !threads.empty() && threads.size() <= 4 &&
        std::all_of(threads.begin(), threads.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!count || std::stoi(threads) < 1 || std::stoi(threads) > kMaxSearchThreads)
      throw UsageError{"--threads",
                       fmt::format("\"{}\" is not a count from 1 to {}", threads, kMaxSearchThreads)};
    // A side effect beyond the returned options: the thread count is set for the searches at once,
    // even if --format is refused further down.
    setSearchThreads(std::stoi(threads));
  }
  // Records which output options were on the command line, as the values alone cannot tell a
  // default from the same value typed out. The first element spells out std::pair to fix the
  // list's type; the others convert to it.
  for (const auto& [option, text] :
       {std::pair{"--top", &texts.top}, {"--format", &texts.format}, {"--output", &texts.output}}) {
    if (*text) output.given.emplace_back(option);
  }
  if (texts.wide) output.given.emplace_back("--wide");
  output.wide = texts.wide;
  // The file name decides just when --format is absent: --format json --output a.csv writes JSON.
  if (texts.output && !texts.format)
    output.format = formatOfFileName(*texts.output).value_or(OutputFormat::table);
  if (texts.format) {
    if (*texts.format == "table") {
      output.format = OutputFormat::table;
    } else if (*texts.format == "csv") {
      output.format = OutputFormat::csv;
    } else if (*texts.format == "json") {
      output.format = OutputFormat::json;
    } else {
      throw UsageError{"--format", "\"" + *texts.format + "\" is not table, csv or json"};
    }
  }
  output.file = texts.output;
  return output;
}

PreferredValues readPrefer(const SharedTexts& texts, const InheritedOptions& inherited) {
  // A list on the line replaces the inherited one whole; the two are not merged.
  return texts.prefer ? readPreferredValues(*texts.prefer) : inherited.prefer;
}

nlohmann::json partsJson(const PartsSet& set) {
  // A series and range say it all; own values are listed.
  nlohmann::json json = {{"parts", set.maxParts}, {"tolerance", set.tolerance}};
  if (set.series) {
    // A parts set with a series must have its range too, as it is read here without a test. The
    // range becomes a two-element array, smallest value first.
    json["series"] = *set.series;
    json["range"] = {set.range->min, set.range->max};
  } else {
    json["values"] = set.values;
  }
  return json;
}

}  // namespace compcalc
