// The divider and regulator subcommands: their options, checks and request echo.
#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "compcalc/cli/check_command.hpp"
#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/network_text.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/divider.hpp"

namespace compcalc {

namespace {

// The options the divider and the regulator share.
struct FeedbackTexts {
  // The parts options and output options both legs start from; a search lays the leg's own texts
  // below over the resistor options held here.
  SharedTexts shared;
  PartsTexts upper;
  PartsTexts lower;
  // Required by a search unless --ratio stands in for it. A check may leave it out and then takes
  // the nominal output of its networks as the target.
  std::optional<std::string> vout;
  // Kept as text because the word "none" is allowed besides a power, and differs from leaving the
  // option out.
  std::optional<std::string> powerMax;
  std::optional<std::string> currentMin;
  std::optional<std::string> currentMax;
  std::optional<std::string> routMax;
  std::optional<std::string> total;
  std::optional<std::string> accuracy;
  std::optional<std::string> current;
  std::optional<std::string> impedance;
  std::optional<std::string> upperNetwork;  // check only
  std::optional<std::string> lowerNetwork;
};

using Mode = JobMode;

// The power limit without --power: the calculators' own default.
constexpr double kDefaultPowerMax = 0.125;

// Registers a different set for each mode, but into the same struct: what a check does not offer,
// such as --series or --current, stays empty in `texts`. That is why readFeedbackOptions can read
// both modes without knowing which one it has.
void addFeedbackOptions(CommandLine& commandLine, FeedbackTexts& texts, Mode mode) {
  if (mode == Mode::check) {
    commandLine.option("--upper", texts.upperNetwork,
                       "the upper network as results write it, such as 4k7+(10k||22k)", "NETWORK");
    commandLine.option("--lower", texts.lowerNetwork, "the lower network, likewise", "NETWORK");
  }
  commandLine.option(
      "--vout", texts.vout,
      mode == Mode::check ? "the target output voltage (default: the nominal output)" : "output voltage",
      "V");
  // The help states the default as a literal; it has to change together with kDefaultPowerMax.
  commandLine.option(
      "--power", texts.powerMax,
      "the most any single resistor may dissipate, at nominal values (default 0.125 W; none: no limit)",
      "W|none");
  commandLine.option("--current-min", texts.currentMin,
                     "the least current the divider must draw, at nominal values", "A");
  commandLine.option("--current-max", texts.currentMax,
                     "the most current the divider may draw, at nominal values", "A");
  commandLine.option("--rout-max", texts.routMax,
                     "the largest output resistance (upper || lower || load), at nominal values", "OHMS");
  commandLine.option("--total", texts.total, "the range MIN..MAX, MIN.. or ..MAX of upper plus lower network",
                     "MIN..MAX");
  if (mode == Mode::check) {
    commandLine.option("--accuracy", texts.accuracy,
                       "the window the worst case must stay inside, such as 1% (default: none)", "PCT");
    // The networks are given: of the parts options only the tolerances say anything about them, and
    // a check ranks nothing.
    addToleranceOption(commandLine, texts.shared.resistors, "", "resistor");
    addToleranceOption(commandLine, texts.upper, "upper-", "upper network's resistor");
    addToleranceOption(commandLine, texts.lower, "lower-", "lower network's resistor");
    addOutputOptions(commandLine, texts.shared);
    return;
  }
  commandLine.option("--accuracy", texts.accuracy,
                     "the window the worst case must stay inside, such as 1% (default: the best reachable "
                     "worst case plus the tolerances of the parts and the circuit)",
                     "PCT");
  commandLine.option("--current", texts.current,
                     "the divider current the impedance ranking aims at (default: the geometric middle of "
                     "the values the power limit leaves)",
                     "A");
  commandLine.option("--impedance", texts.impedance,
                     "the output resistance the impedance ranking aims at, instead of --current", "OHMS");
  // The false leaves out the --cap- options, as both legs are made of resistors. The shared
  // resistor options come without a prefix, and the legs' own under "upper-" and "lower-" override
  // them.
  addSharedOptions(commandLine, texts.shared, false);
  addPartsOptions(commandLine, texts.upper, "upper-", "upper network's resistor");
  addPartsOptions(commandLine, texts.lower, "lower-", "lower network's resistor");
}

// A range in words, an open end left empty: "1 kΩ..10 kΩ", "..1 kΩ".
std::string rangeText(const ValueRange& range, Unit unit) {
  // An open lower end is held as 0 and an open upper end as infinity, and neither is printed as a
  // number. A range of 0 to 1000 Ω reads "..1 kΩ".
  return (range.min > 0 ? formatSi(range.min, unit) : "") + ".." +
         (std::isinf(range.max) ? "" : formatSi(range.max, unit));
}

PartsOptionNames legOptionNames(const PartsTexts& texts, const std::string& leg) {
  // Names the option that decided the leg's size, so that a message about too many networks points
  // at what the user can change: --upper-parts if it was given, else --parts.
  return {texts.parts ? "--" + leg + "-parts" : "--parts", texts.range ? "--" + leg + "-range" : "--range"};
}

std::optional<double> positiveQuantity(const std::string& option, const std::optional<std::string>& text,
                                       Unit unit) {
  const std::optional<double> value = optionalQuantity(option, text, unit);
  // A value exists just when a text was given, so the text can be quoted here. Zero is refused
  // along with negative values; an absent option passes through as empty.
  if (value) requireAbove(option, *text, *value, 0, "0");
  return value;
}

void readFeedbackOptions(const FeedbackTexts& texts, const InheritedOptions& inherited,
                         DividerRequest& request) {
  // Three cases: without --power the default of 0.125 W holds, "none" skips the assignment and
  // leaves the request without a power limit, and any other text must be a power above 0.
  if (!texts.powerMax || *texts.powerMax != "none") {
    request.powerMax = positiveQuantity("--power", texts.powerMax, Unit::watt).value_or(kDefaultPowerMax);
  }
  // Both set the one figure the impedance ranking aims at, so a request may carry at most one of
  // them.
  if (texts.current && texts.impedance) throw UsageError{"--impedance: cannot go with --current"};
  request.currentTarget = optionalQuantity("--current", texts.current, Unit::ampere);
  if (request.currentTarget) requireAbove("--current", *texts.current, *request.currentTarget, 0, "0 A");
  request.impedanceTarget = optionalQuantity("--impedance", texts.impedance, Unit::ohm);
  if (request.impedanceTarget)
    requireAbove("--impedance", *texts.impedance, *request.impedanceTarget, 0, "0 Ω");
  request.rank = readRank(texts.shared);
  request.currentMin = positiveQuantity("--current-min", texts.currentMin, Unit::ampere);
  request.currentMax = positiveQuantity("--current-max", texts.currentMax, Unit::ampere);
  request.routMax = positiveQuantity("--rout-max", texts.routMax, Unit::ohm);
  // Either end may be missing: "..10k" limits the sum from above alone.
  if (texts.total) request.total = readRange("--total", *texts.total, Unit::ohm, RangeEnds::open);
  request.accuracy = positiveQuantity("--accuracy", texts.accuracy, Unit::fraction);
  // Equal bounds pass, since they still describe one allowed current; a minimum above the maximum
  // would leave no pair to find.
  if (request.currentMin && request.currentMax && *request.currentMin > *request.currentMax)
    throw UsageError{"--current-min", "\"" + *texts.currentMin + "\" is above --current-max"};
  // Options are layered from weakest to strongest: inherited, then the line's shared ones, then
  // the leg's own. With --series E96 --upper-series E24 the upper leg uses E24 and the lower one
  // E96.
  const PartsOptions shared =
      overlay(inherited.resistors, readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor));
  request.upperResistors = resolveOwnParts(shared, texts.upper, "upper-");
  request.lowerResistors = resolveOwnParts(shared, texts.lower, "lower-");
  // Legs that share their networks are counted against the budget once, under the upper leg's
  // option names. Otherwise both sets go into one call, so that they are judged together.
  if (legsShareNetworks(request)) {
    requirePartsWithinBudget({{&request.upperResistors, legOptionNames(texts.upper, "upper")}});
  } else {
    requirePartsWithinBudget({{&request.upperResistors, legOptionNames(texts.upper, "upper")},
                              {&request.lowerResistors, legOptionNames(texts.lower, "lower")}});
  }
  request.prefer = readPrefer(texts.shared, inherited);
}

bool legsAlike(const DividerRequest& request) {
  // Sharing networks does not settle the tolerances, so they are compared as well. Legs with the
  // same values at 1 % and 0.1 % are not alike and must be described separately.
  return legsShareNetworks(request) && request.upperResistors.tolerance == request.lowerResistors.tolerance;
}

std::string partsText(const DividerRequest& request) {
  if (legsAlike(request)) return describeParts(request.upperResistors);
  return "upper: " + describeParts(request.upperResistors) +
         "; lower: " + describeParts(request.lowerResistors);
}

// The tolerances of a check's given networks.
std::string toleranceText(const DividerRequest& request) {
  const auto percent = [](const PartsSet& set) {
    // Tolerances are held as fractions, so 0.01 is shown as "±1 %".
    return "±" + formatSi(set.tolerance * 100, Unit::number) + " %";
  };
  if (legsAlike(request)) return "resistors " + percent(request.upperResistors);
  return "upper resistors " + percent(request.upperResistors) + ", lower " + percent(request.lowerResistors);
}

// One limit of a request: its option and value in words, and what lifts it from a request.
struct Limit {
  std::string text;  // "--power 125 mW"
  // Clears this limit in the request it is passed, which should be a copy: limitsText lifts
  // different sets from the same original.
  std::function<void(DividerRequest&)> lift;
};

// Lists just the limits that are set, in the order messages name them. The accuracy is not among
// them: dividerShortfall handles it separately. A limit added to the request needs an entry here
// too, or limitsText can neither lift nor blame it.
std::vector<Limit> givenLimits(const DividerRequest& request) {
  std::vector<Limit> limits;
  if (request.powerMax)
    limits.push_back({"--power " + formatSi(*request.powerMax, Unit::watt),
                      [](DividerRequest& r) { r.powerMax.reset(); }});
  if (request.currentMin)
    limits.push_back({"--current-min " + formatSi(*request.currentMin, Unit::ampere),
                      [](DividerRequest& r) { r.currentMin.reset(); }});
  if (request.currentMax)
    limits.push_back({"--current-max " + formatSi(*request.currentMax, Unit::ampere),
                      [](DividerRequest& r) { r.currentMax.reset(); }});
  if (request.routMax)
    limits.push_back({"--rout-max " + formatSi(*request.routMax, Unit::ohm),
                      [](DividerRequest& r) { r.routMax.reset(); }});
  if (request.total)
    limits.push_back(
        {"--total " + rangeText(*request.total, Unit::ohm), [](DividerRequest& r) { r.total.reset(); }});
  if (request.topCurrentMin)
    limits.push_back({"--top-current-min " + formatSi(*request.topCurrentMin, Unit::ampere),
                      [](DividerRequest& r) { r.topCurrentMin.reset(); }});
  return limits;
}

// The limits to blame when the nearest pair, every limit lifted, passes the accuracy: each one
// whose lifting alone lets a pair pass (a search without it), else a set that must go together,
// none of which may stay. A search's count of the pairs each limit removed cannot tell that: a pair may fail
// several, and the windows the limits cut hide others before they are tried.
// Each search for it ends by `deadline`; one that it cut ends the text with analysisCutText.
std::string limitsText(const DividerRequest& request, const Deadline& deadline) {
  // The vectors of pointers below point into this one, so it has to stay unchanged until the text
  // is built.
  const std::vector<Limit> limits = givenLimits(request);
  bool cut = false;
  // Searches a copy of the request without the given limits and asks for a single result, as one
  // passing pair is enough. `cut` is set by the first search that runs out of time and never
  // cleared, since any conclusion drawn from several searches is void once one of them is
  // incomplete.
  const auto passesWithout = [&](const std::vector<const Limit*>& lifted) {
    DividerRequest without = request;
    for (const Limit* limit : lifted) limit->lift(without);
    const DividerFindings findings = searchDivider(without, 1, deadline);
    cut = cut || findings.found.timeLimitReached;
    return !findings.found.results.empty();
  };
  std::vector<const Limit*> every;
  // Taken by reference, so that the pointers are those of the elements in `limits`; the std::erase
  // below finds a limit by the same address.
  for (const Limit& limit : limits) every.push_back(&limit);
  // Without an accuracy, no pair near the target even with every limit lifted.
  if (!passesWithout(every)) return cut ? analysisCutText() : " " + windowMissText();
  std::vector<std::string> alone;
  // One search for each limit, with all the others still in force. A limit whose removal is
  // sufficient by itself is the most useful answer, so this comes before any combination is tried.
  for (const Limit& limit : limits) {
    if (passesWithout({&limit})) alone.push_back(limit.text);
  }
  // Tested before `alone` is read: a search cut short may have missed a pair, and the list could
  // lack a limit that belongs in it.
  if (cut) return analysisCutText();
  if (alone.size() == 1) return " Lifting " + alone.front() + " alone would let a pair pass.";
  if (!alone.empty()) return " Lifting any one of " + listText(alone) + " would let a pair pass.";
  // Lifting every limit lets the nearest pair pass; keep lifted only those that cannot stay.
  std::vector<const Limit*> blamed = every;
  // Puts the limits back one at a time and leaves each in force if a pair still passes. Say power,
  // current-min and total are all lifted: if a pair passes with power back in force, power is
  // dropped from the blame and the next trial lifts total alone. At least two limits remain at the
  // end, because no single one was sufficient above.
  for (const Limit& limit : limits) {
    std::vector<const Limit*> fewer = blamed;
    std::erase(fewer, &limit);
    if (passesWithout(fewer)) blamed = std::move(fewer);
  }
  if (cut) return analysisCutText();
  std::vector<std::string> texts;
  for (const Limit* limit : blamed) texts.push_back(limit->text);
  return " " + listText(texts) +
         " together remove every pair that would otherwise pass; lifting one alone would not let a pair "
         "pass.";
}

// limitBeyondReach - why no pair can meet --total, --rout-max, a regulator's --power or
// --top-current-min, told from the ranges of the two legs' network values before any search (a
// search would try every pair to learn it: minutes with three parts); none when a pair may meet
// them.
std::optional<std::string> limitBeyondReach(const DividerRequest& request) {
  // The tests below compare a limit with the best that the extreme networks can reach, so they can
  // prove that no pair fits but not that one does. An empty result just means that the search has
  // to decide.
  const ValueRange upper = networkValueRange(request.upperResistors);
  const ValueRange lower = networkValueRange(request.lowerResistors);
  const ValueRange sums{upper.min + lower.min, upper.max + lower.max};
  // Refuses when the two ranges do not overlap. With both legs from 10 Ω to 1 MΩ the sums run from
  // 20 Ω to 2 MΩ, so "--total ..15" cannot be met, while "--total ..20" is left to the search.
  if (request.total && (request.total->max < sums.min || request.total->min > sums.max)) {
    return fmt::format("No pair meets --total {}: upper plus lower of these parts is from {} to {}.",
                       rangeText(*request.total, Unit::ohm), formatSi(sums.min, Unit::ohm),
                       formatSi(sums.max, Unit::ohm));
  }
  // Rout is upper || lower, at least the smallest two networks in parallel; a load lowers it
  // further, so a loaded divider is left to the search.
  const double leastRout = upper.min * lower.min / (upper.min + lower.min);
  if (request.routMax && !request.load && *request.routMax < leastRout) {
    return fmt::format(
        "No pair meets --rout-max {}: the smallest networks of these parts in parallel make {}.",
        formatSi(*request.routMax, Unit::ohm), formatSi(leastRout, Unit::ohm));
  }
  // A regulator's network that carries Iadj (the top one of a feedback regulator, the bottom one of
  // a three-terminal one) carries Vref over the other one more, so its parts dissipate at least
  // Iadj² times its value, and the hottest of them at least its share of that.
  const bool topCarries = request.circuit == FeedbackCircuit::feedbackRegulator;
  // The nominal current, because the power limit is stated at nominal values.
  const double iadj = request.adjustCurrent.nominal;
  // Dividing by the largest part count gives the average part's share, and the hottest part has at
  // least that. With Iadj 1 mA, a smallest network of 1 kΩ and two parts: 1e-6 × 1000 / 2 = 0.5
  // mW. The figure has a meaning for regulators alone, so the test below asks for one first.
  const double leastPower = iadj * iadj * (topCarries ? upper.min : lower.min) /
                            (topCarries ? request.upperResistors : request.lowerResistors).maxParts;
  if (isRegulator(request.circuit) && request.powerMax && leastPower > *request.powerMax) {
    return fmt::format(
        "No pair meets --power {}: Iadj {} alone dissipates at least {} in a part of the smallest {} "
        "network of these parts.",
        formatSi(*request.powerMax, Unit::watt), formatSi(iadj, Unit::ampere),
        formatSi(leastPower, Unit::watt), topCarries ? "top" : "bottom");
  }
  // The top network's current falls as it grows: the smallest carries the most.
  if (request.topCurrentMin && leastTopCurrent(request, upper.min) < *request.topCurrentMin) {
    return fmt::format(
        "No pair meets --top-current-min {}: the smallest top network of these parts, {}, carries {} at "
        "worst case.",
        formatSi(*request.topCurrentMin, Unit::ampere), formatSi(upper.min, Unit::ohm),
        formatSi(leastTopCurrent(request, upper.min), Unit::ampere));
  }
  // No limit was proved out of reach; a pair may still fail several limits taken together.
  return std::nullopt;
}

// What stopped every pair: the best worst case reachable and what keeps the rest out, the
// tolerances when the nearest pair misses the accuracy with every limit ignored, else the limits;
// the searches that tell end by `deadline`.
std::string dividerShortfall(const DividerRequest& request, const DividerFindings& findings,
                             const Deadline& deadline) {
  // Without a nearest pair there is no worst case to quote, so this has to be settled before the
  // value is read below.
  if (!findings.found.nearestWorstError) return "No pair of these networks gives an output.";
  std::string text = reachableText(*findings.found.nearestWorstError, request.accuracy);
  // Compared with the error that acceptedWorstError allows for the accuracy, not with the bare
  // accuracy. If the nearest pair already misses it, lifting limits cannot help and tighter parts
  // are tried instead; otherwise the limits must be what keeps the pairs out.
  if (request.accuracy && *findings.found.nearestWorstError > acceptedWorstError(*request.accuracy)) {
    // The looser leg sets the starting point, since a tolerance below it is already an improvement
    // for that leg.
    const double tolerance = std::max(request.upperResistors.tolerance, request.lowerResistors.tolerance);
    text += tighterToleranceText(tolerance, *request.accuracy, "pair", [&](double tighter) {
      DividerRequest tightened = request;
      // The minimum keeps a leg that is already tighter as it is: with the upper leg at 1 % and
      // the lower at 0.1 %, trying 0.5 % gives 0.5 % and 0.1 %.
      for (PartsSet* leg : {&tightened.upperResistors, &tightened.lowerResistors})
        leg->tolerance = std::min(leg->tolerance, tighter);
      const DividerFindings tried = searchDivider(tightened, 1, deadline);
      // Three answers: a pair found is a yes even if time ran out, an empty complete search is a
      // no, and an empty search that was cut is unknown. The explicit std::optional<bool> keeps a
      // known no, which holds false, apart from the empty unknown.
      return tried.found.timeLimitReached && tried.found.results.empty()
                 ? std::nullopt
                 : std::optional<bool>(!tried.found.results.empty());
    });
  } else {
    text += limitsText(request, deadline);
  }
  text += " Parts: " + partsText(request) + ".";
  return text;
}

// What a checked design misses of the accuracy and the limits, each in words; the same comparisons
// as the search's, on the same numbers of its row.
std::vector<std::string> unmetRequirements(const DividerRequest& request, const Result& result) {
  // Each miss adds a phrase of its own and none ends the function early, so a design that breaks
  // three limits is told all three. An empty list means that it meets the request.
  std::vector<std::string> unmet;
  if (std::optional<std::string> missed = missedAccuracy(result.worstError, request.accuracy))
    unmet.push_back(std::move(*missed));
  const double power = result.quantity("power");
  if (request.powerMax && power > *request.powerMax) {
    unmet.push_back(fmt::format("a resistor dissipates {}, more than --power {}", formatSi(power, Unit::watt),
                                formatSi(*request.powerMax, Unit::watt)));
  }
  // The limits apply to the magnitude of the current, so its sign is dropped before both
  // comparisons.
  const double current = std::fabs(result.quantity("current"));
  if (request.currentMin && current < *request.currentMin) {
    unmet.push_back(fmt::format("its current {} is below --current-min {}", formatSi(current, Unit::ampere),
                                formatSi(*request.currentMin, Unit::ampere)));
  }
  if (request.currentMax && current > *request.currentMax) {
    unmet.push_back(fmt::format("its current {} is above --current-max {}", formatSi(current, Unit::ampere),
                                formatSi(*request.currentMax, Unit::ampere)));
  }
  const double rout = result.quantity("rout");
  if (request.routMax && rout > *request.routMax) {
    unmet.push_back(fmt::format("its Rout {} is above --rout-max {}", formatSi(rout, Unit::ohm),
                                formatSi(*request.routMax, Unit::ohm)));
  }
  // Network 0 is the upper one and network 1 the lower one; dividerResult is given them in that
  // order.
  const double total = result.networks[0].value + result.networks[1].value;
  if (request.total && (total < request.total->min || total > request.total->max)) {
    unmet.push_back(fmt::format("upper + lower {} is outside --total {}", formatSi(total, Unit::ohm),
                                rangeText(*request.total, Unit::ohm)));
  }
  if (request.topCurrentMin) {
    // Worked out from the upper network's value with the function that limitBeyondReach uses,
    // because the limit holds at worst case while the row's current above is compared with limits
    // at nominal values.
    const double topCurrent = leastTopCurrent(request, result.networks[0].value);
    if (topCurrent < *request.topCurrentMin) {
      unmet.push_back(fmt::format("R1 carries {} at worst case, below --top-current-min {}",
                                  formatSi(topCurrent, Unit::ampere),
                                  formatSi(*request.topCurrentMin, Unit::ampere)));
    }
  }
  return unmet;
}

// The limits in words, for the echo above the table.
std::vector<std::string> limitLines(const DividerRequest& request, Mode mode) {
  std::vector<std::string> lines;
  if (request.accuracy) lines.push_back("worst case within " + formatSi(*request.accuracy, Unit::fraction));
  std::vector<std::string> limits;
  // A default power limit applies unless "none" was given, so its absence is stated as well; the
  // other limits are mentioned just when they are set.
  if (request.powerMax) {
    limits.push_back("power per resistor ≤ " + formatSi(*request.powerMax, Unit::watt));
  } else {
    limits.push_back("no power limit");
  }
  if (request.currentMin) limits.push_back("current ≥ " + formatSi(*request.currentMin, Unit::ampere));
  if (request.currentMax) limits.push_back("current ≤ " + formatSi(*request.currentMax, Unit::ampere));
  if (request.routMax) limits.push_back("Rout ≤ " + formatSi(*request.routMax, Unit::ohm));
  if (request.total) limits.push_back("upper + lower " + rangeText(*request.total, Unit::ohm));
  if (request.topCurrentMin)
    limits.push_back("R1 current ≥ " + formatSi(*request.topCurrentMin, Unit::ampere) + " at worst case");
  if (!limits.empty()) lines.push_back(fmt::format("{}", fmt::join(limits, ", ")));
  // A check's networks are fixed, so the series, ranges and part counts would describe nothing in
  // it; the tolerances still shape its worst case.
  lines.push_back(mode == Mode::check ? toleranceText(request) : partsText(request));
  if (!request.prefer.values.empty())
    lines.push_back(fmt::format("preferred: {} values", request.prefer.values.size()));
  // A check ranks nothing.
  if (mode == Mode::check) return lines;
  lines.push_back(rankLine(request.rank));
  const ImpedanceGoal goal = impedanceGoal(request);
  // The target's unit follows from the figure: ohms for the geometric mean and the output
  // resistance, amperes for the current. A new figure needs a case here and a name in limitsJson.
  switch (goal.figure) {
    case ImpedanceGoal::Figure::level:
      lines.push_back("impedance: networks' geometric mean nearest " + formatSi(goal.target, Unit::ohm) +
                      " (set --current or --impedance)");
      break;
    case ImpedanceGoal::Figure::outputResistance:
      lines.push_back("impedance: the output resistance nearest " + formatSi(goal.target, Unit::ohm));
      break;
    case ImpedanceGoal::Figure::current:
      lines.push_back("impedance: the divider current nearest " + formatSi(goal.target, Unit::ampere));
      break;
  }
  return lines;
}

nlohmann::json optionalJson(const std::optional<double>& value) {
  // An absent limit is written as null and keeps its key, so a reader finds the same keys
  // whichever limits were given.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The ends of a range as JSON, an open one null.
nlohmann::json rangeJson(const ValueRange& range) {
  // Uses the same signs of an open end as rangeText, 0 below and infinity above. "..1k" becomes
  // [null, 1000.0].
  return {range.min > 0 ? nlohmann::json(range.min) : nlohmann::json(nullptr),
          std::isinf(range.max) ? nlohmann::json(nullptr) : nlohmann::json(range.max)};
}

// Builds the part of the request JSON that the divider and the regulator have in common; each adds
// its own keys to the returned object. --top-current-min is not written here, as it belongs to the
// regulator, which adds it itself.
nlohmann::json limitsJson(const DividerRequest& request, Mode mode) {
  nlohmann::json json = nlohmann::json::object();
  json["accuracy"] = optionalJson(request.accuracy);
  json["power"] = optionalJson(request.powerMax);
  json["current_min"] = optionalJson(request.currentMin);
  json["current_max"] = optionalJson(request.currentMax);
  json["rout_max"] = optionalJson(request.routMax);
  json["total"] = request.total ? rangeJson(*request.total) : nlohmann::json(nullptr);
  // A check's networks are given: of their parts only the tolerance is the request's.
  const auto parts = [mode](const PartsSet& set) {
    return mode == Mode::check ? nlohmann::json{{"tolerance", set.tolerance}} : partsJson(set);
  };
  // The keys depend on the legs: one "resistors" entry when they are alike, else "upper_resistors"
  // and "lower_resistors". A reader of the JSON has to expect both forms.
  if (legsAlike(request)) {
    json["resistors"] = parts(request.upperResistors);
  } else {
    json["upper_resistors"] = parts(request.upperResistors);
    json["lower_resistors"] = parts(request.lowerResistors);
  }
  // Preferred values, rank and impedance target steer the order of a search's results and would
  // say nothing about a single given design.
  if (mode == Mode::check) return json;
  json["prefer"] = request.prefer.values;
  json["rank"] = rankName(request.rank);
  const ImpedanceGoal goal = impedanceGoal(request);
  json["impedance_target"] = {
      {"figure", goal.figure == ImpedanceGoal::Figure::level              ? "geometric_mean"
                 : goal.figure == ImpedanceGoal::Figure::outputResistance ? "output_resistance"
                                                                          : "current"},
      {"value", goal.target}};
  return json;
}

// A spread in words: "100 kΩ", "100 kΩ ±10 %" or "90 kΩ..110 kΩ", as it was given.
std::string spreadText(const Spread& spread, std::optional<double> tolerance, Unit unit) {
  // A tolerance that is passed in wins, even at 0, which prints "±0 %". Without one, equal ends
  // print as a single value, and different ends as the range.
  if (tolerance)
    return formatSi(spread.nominal, unit) + " ±" + formatSi(*tolerance * 100, Unit::number) + " %";
  if (spread.low == spread.high) return formatSi(spread.nominal, unit);
  return rangeText(ValueRange{spread.low, spread.high}, unit);
}

// The nominal value and the ends of a spread in the request JSON, as "NAME", "NAME_min", "NAME_max".
void addSpreadJson(nlohmann::json& json, const std::string& name, const Spread& spread) {
  // The nominal value is written besides the ends, as a tolerance or a range is already folded
  // into the spread by now.
  json[name] = spread.nominal;
  json[name + "_min"] = spread.low;
  json[name + "_max"] = spread.high;
}

// The networks a check names, each a list of its own.
std::optional<LegNetworks> checkedNetworks(const FeedbackTexts& texts, Mode mode) {
  // Empty for a search, and the later code takes a filled value as the sign that it is in a check.
  // In a check both networks are required, and each is parsed as resistors under its own option's
  // name, so an error says which of the two texts is wrong.
  if (mode == Mode::search) return std::nullopt;
  if (!texts.upperNetwork) throw UsageError{"--upper is required"};
  if (!texts.lowerNetwork) throw UsageError{"--lower is required"};
  return LegNetworks{parseNetworkText("--upper", *texts.upperNetwork, ComponentKind::resistor),
                     parseNetworkText("--lower", *texts.lowerNetwork, ComponentKind::resistor)};
}

Job feedbackJob(const DividerRequest& request, const OutputOptions& output, const std::string& title,
                nlohmann::json requestJson, std::vector<std::string> requirements,
                std::function<std::string(const Result&)> draw, const std::optional<LegNetworks>& checked) {
  Job job;
  // Inserts "check" after the first word: "compcalc divider" becomes "compcalc check divider". The
  // title must therefore have the program's name and a space in front.
  job.report.title = checked ? "compcalc check " + title.substr(title.find(' ') + 1) : title;
  // The job keeps just a pointer, so the layout returned by reference has to live at least as long
  // as the job.
  job.report.layout = &dividerLayout(request.circuit, request.ratioOnly);
  // Stored as finished text, so later changes to the JSON object would not reach the report.
  job.report.request = requestJson.dump();
  job.report.requirements = std::move(requirements);
  job.output = output;
  job.accuracy = request.accuracy;
  job.supplyName = isRegulator(request.circuit) ? "Vref" : "Vin";
  if (checked) {
    // The one row of the given networks, as a search that found them would print it.
    job.search = [request, checked](std::optional<std::size_t>, const Deadline&) {
      const LegNetworks& lists = *checked;
      SearchOutcome outcome;
      outcome.results = {dividerResult(request, lists, lists.upper.network(0), lists.lower().network(0))};
      // The row is returned even if it misses requirements; the misses go beside it in words
      // instead of removing it as a search would.
      outcome.unmet = unmetRequirements(request, outcome.results.front());
      return outcome;
    };
    job.draw = std::move(draw);
    // Returns before job.list is set: a check has no candidates to list.
    return job;
  }
  job.search = [request](std::optional<std::size_t> top, const Deadline& deadline) {
    SearchOutcome outcome;
    // Comes before the search because it needs just the ends of the value ranges. If a limit is
    // out of reach, the outcome holds this explanation and no results, and no pair is tried.
    if (std::optional<std::string> beyond = limitBeyondReach(request)) {
      outcome.shortfall = *beyond + " Parts: " + partsText(request) + ".";
      return outcome;
    }
    DividerFindings findings = searchDivider(request, top, deadline);
    outcome.results = std::move(findings.found.results);
    outcome.window = findings.found.window;
    outcome.timeLimitReached = findings.found.timeLimitReached;
    // An explanation is due just when a complete search found nothing; one cut by time has not
    // shown that no pair fits. The results were moved out of `findings` above, which does no harm
    // here, as dividerShortfall reads the nearest worst error from it and not the results.
    if (outcome.results.empty() && !outcome.timeLimitReached)
      outcome.shortfall = dividerShortfall(request, findings, deadline);
    return outcome;
  };
  job.list = [request](const ListingDeadlines& deadlines, const ListingScope& scope) {
    return listDividerCandidates(request, deadlines, scope);
  };
  job.draw = std::move(draw);
  return job;
}

// Works in a fixed order: register the options, parse, build the request, then derive the echo and
// the JSON from it. The echo and the JSON come last because limitLines and limitsJson read the
// finished request, including its parts and target.
Job dividerJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited, Mode mode) {
  CommandLine commandLine{
      mode == Mode::check ? "check divider" : "divider",
      mode == Mode::check
          ? "One voltage divider of given networks: its row and drawing, as a search prints them."
          : "The upper and lower resistor networks of a voltage divider, simplest first (--rank)."};
  FeedbackTexts texts;
  std::optional<std::string> vin, ratio, load, loadTolerance, vinTolerance;
  commandLine.option("--vin", vin, "input voltage", "V");
  commandLine.option("--ratio", ratio, "Vout/Vin, instead of --vin and --vout", "R");
  commandLine.option("--load", load,
                     "a load across the lower network, or its range MIN..MAX (default none: unloaded)",
                     "OHMS");
  commandLine.option("--load-tolerance", loadTolerance, "the load's tolerance, such as 10% (default 0%)",
                     "PCT");
  commandLine.option("--vin-tolerance", vinTolerance, "input voltage tolerance, such as 5% (default 0%)",
                     "PCT");
  addFeedbackOptions(commandLine, texts, mode);
  commandLine.parse(arguments);

  const std::optional<LegNetworks> checked = checkedNetworks(texts, mode);
  DividerRequest request;
  request.circuit = FeedbackCircuit::divider;
  // With --ratio the input counts as 1 V, so target voltage and ratio are the same number: a ratio
  // of 0.25 is a target of 0.25 from a supply of 1, and the formulas need no case of their own.
  double vinNominal = 1;
  if (ratio) {
    if (vin || texts.vout) throw UsageError{"--ratio: cannot go with --vin or --vout"};
    request.ratioOnly = true;
    request.target = readQuantity("--ratio", *ratio, Unit::fraction);
    requireBetween("--ratio", *ratio, request.target, 0, 1, "0", "1");
  } else {
    vinNominal = requiredQuantity("--vin", vin, Unit::volt);
    requireAbove("--vin", *vin, vinNominal, 0, "0 V");
    // A search cannot go without a target. A check may, and leaves it unset here until the load is
    // known.
    if (texts.vout || !checked) {
      request.target = requiredQuantity("--vout", texts.vout, Unit::volt);
      requireBetween("--vout", *texts.vout, request.target, 0, vinNominal, "0 V", "--vin");
    }
  }
  if (loadTolerance && !load) throw UsageError{"--load-tolerance", "needs --load"};
  if (load) {
    request.load = readSpread("--load", *load, Unit::ohm, "--load-tolerance", loadTolerance);
    // Testing the low end covers the whole spread: a load of "0..10k" is refused although its
    // middle is above 0.
    requireAbove("--load", *load, request.load->low, 0, "0 Ω");
  }
  const double supplyTolerance =
      optionalQuantity("--vin-tolerance", vinTolerance, Unit::fraction).value_or(0);
  if (vinTolerance) requirePercentBelow100("--vin-tolerance", *vinTolerance, supplyTolerance);
  request.supply = spreadAround(vinNominal, supplyTolerance);
  // Has to follow the reading of the load, which pulls the output down. The target becomes what
  // the networks give nominally, so the worst case is measured from the design's own output: 10 V
  // over 10 kΩ and 10 kΩ unloaded makes 5 V. A 0 in the last argument stands for no load.
  if (checked && !request.ratioOnly && !texts.vout) {
    request.target =
        dividerOutput(vinNominal, checked->upper.network(0).value, checked->lower().network(0).value,
                      request.load ? request.load->nominal : 0);
  }
  readFeedbackOptions(texts, inherited, request);
  const OutputOptions output = readOutputOptions(texts.shared);

  std::vector<std::string> requirements;
  std::string target =
      request.ratioOnly
          ? "ratio Vout/Vin " + formatSi(request.target, Unit::number)
          : fmt::format("Vin {} ±{} %, Vout {}", formatSi(vinNominal, Unit::volt),
                        formatSi(supplyTolerance * 100, Unit::number), formatSi(request.target, Unit::volt));
  if (request.load) {
    // Read a second time for the echo, as the request keeps the load's spread and no longer the
    // tolerance behind it. The same text was converted above, so it raises no new error.
    const std::optional<double> tolerance =
        loadTolerance ? optionalQuantity("--load-tolerance", loadTolerance, Unit::fraction) : std::nullopt;
    target += ", load " + spreadText(*request.load, tolerance, Unit::ohm);
  }
  requirements.push_back(target);
  for (std::string& line : limitLines(request, mode)) requirements.push_back(std::move(line));

  nlohmann::json json = limitsJson(request, mode);
  // Under --ratio the 1 V input is a computing aid and not something the user gave, so both
  // voltages are null and the ratio alone carries the target.
  json["vin"] = request.ratioOnly ? nlohmann::json(nullptr) : nlohmann::json(vinNominal);
  json["vout"] = request.ratioOnly ? nlohmann::json(nullptr) : nlohmann::json(request.target);
  // Holds in both forms: 3.3 V from 5 V gives 0.66, and with --ratio the division by 1 returns the
  // ratio given.
  json["ratio"] = request.target / vinNominal;
  if (request.load) {
    addSpreadJson(json, "load", *request.load);
  } else {
    json["load"] = nullptr;
  }
  json["vin_tolerance"] = supplyTolerance;

  const std::string inputLabel = request.ratioOnly ? "in" : "Vin " + formatSi(vinNominal, Unit::volt);
  const std::string outputLabel = request.ratioOnly ? "out" : "Vout";
  return feedbackJob(
      request, output, "compcalc divider", std::move(json), std::move(requirements),
      [inputLabel, outputLabel](const Result& result) {
        // The labels are captured as copies, since the drawing is made after this function has
        // returned.
        return dividerDrawing(result, inputLabel, outputLabel);
      },
      checked);
}

// The default least current through a three-terminal regulator's R1: its minimum load, which
// datasheets give from 3.5 to 10 mA.
constexpr double kDefaultTopCurrentMin = 5e-3;

// The regulator the request means: --circuit, else three-terminal when it gives an Iadj (which flows
// out of an adjust pin), else a feedback pin; `assumed` when --iadj chose it.
FeedbackCircuit regulatorCircuit(const std::optional<std::string>& circuit, bool adjustCurrentGiven,
                                 bool& assumed) {
  // Validated first, so that below any text other than "three-terminal" can be taken as
  // "feedback".
  if (circuit && *circuit != "feedback" && *circuit != "three-terminal")
    throw UsageError{"--circuit", "\"" + *circuit + "\" is not feedback or three-terminal"};
  // Whether --iadj was given counts, not its value: "--iadj 0" without --circuit also selects the
  // three-terminal kind. The plain fallback to a feedback pin is not reported as assumed.
  assumed = !circuit && adjustCurrentGiven;
  const bool threeTerminal = circuit ? *circuit == "three-terminal" : adjustCurrentGiven;
  return threeTerminal ? FeedbackCircuit::threeTerminalRegulator : FeedbackCircuit::feedbackRegulator;
}

Job regulatorJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited, Mode mode) {
  CommandLine commandLine{
      mode == Mode::check ? "check regulator" : "regulator",
      std::string(mode == Mode::check ? "The two resistors of given networks" : "The two resistors") +
          " that set an adjustable regulator's output, R1 (upper) from the output to the pin and R2 "
          "(lower) from the pin to ground: Vout = Vref × (1 + R1/R2) + Iadj × R1 at a feedback pin, "
          "Vref × (1 + R2/R1) + Iadj × R2 for a three-terminal regulator."};
  FeedbackTexts texts;
  std::optional<std::string> vref, iadj, vrefTolerance, circuit, topCurrentMin;
  commandLine.option("--vref", vref, "the regulator's reference voltage, or its range MIN..MAX", "V");
  commandLine.option("--iadj", iadj, "the pin's current, or its range MIN..MAX (default 0)", "A");
  commandLine.option("--vref-tolerance", vrefTolerance,
                     "reference voltage tolerance, such as 2% (default 0%)", "PCT");
  commandLine.option(
      "--circuit", circuit,
      "feedback (Vref from FB to ground, Iadj through R1) or three-terminal (Vref from ADJ "
      "to OUT across R1, Iadj through R2) (default: three-terminal with --iadj, else feedback)",
      "feedback|three-terminal");
  commandLine.option("--top-current-min", topCurrentMin,
                     "three-terminal only: the least current through R1 at worst case, the regulator's "
                     "minimum load (default 5 mA; none: no limit)",
                     "A|none");
  addFeedbackOptions(commandLine, texts, mode);
  commandLine.parse(arguments);

  const std::optional<LegNetworks> checked = checkedNetworks(texts, mode);
  DividerRequest request;
  bool assumed = false;
  // The circuit comes first because the checks and formulas below depend on it: whether
  // --top-current-min is allowed, which output equation holds, and which default limit applies.
  request.circuit = regulatorCircuit(circuit, iadj.has_value(), assumed);
  const bool threeTerminal = request.circuit == FeedbackCircuit::threeTerminalRegulator;
  // Refused for a feedback regulator whatever its value, "none" included, rather than ignored
  // without a word.
  if (topCurrentMin && !threeTerminal)
    throw UsageError{"--top-current-min",
                     "goes with --circuit three-terminal only (the least current "
                     "through R1, from OUT to ADJ)"};
  if (!vref) throw UsageError{"--vref is required"};
  request.supply = readSpread("--vref", *vref, Unit::volt, "--vref-tolerance", vrefTolerance);
  if (iadj) request.adjustCurrent = readSpread("--iadj", *iadj, Unit::ampere);
  const RegulatorKind kind = regulatorKind(request.circuit);
  // A check without --vout aims at its own nominal output. For a three-terminal regulator with
  // Vref 1.25 V, R1 240 Ω, R2 720 Ω and Iadj 50 µA that is 1.25 × (1 + 3) + 50 µA × 720 Ω = 5.036
  // V.
  request.target = checked && !texts.vout
                       ? regulatorOutput(kind, request.supply.nominal, checked->upper.network(0).value,
                                         checked->lower().network(0).value, request.adjustCurrent.nominal)
                       : requiredQuantity("--vout", texts.vout, Unit::volt);
  requireAbove("--vref", *vref, request.supply.low, 0, "0 V");
  // Both output equations start from Vref and add to it, so a target at or below the nominal
  // reference cannot be reached. A target derived from given networks needs no such test.
  if (texts.vout) requireAbove("--vout", *texts.vout, request.target, request.supply.nominal, "--vref");
  // Tests the low end, so a range that reaches below 0 is refused too, while exactly 0 is allowed.
  if (iadj) requireNotNegative("--iadj", *iadj, request.adjustCurrent.low);
  // For a three-terminal regulator the limit applies unless "none" lifts it, and leaving the
  // option out means 5 mA. Vref lies across R1, so with an exact 1.25 V and exact parts R1 may be
  // at most 1.25 / 0.005 = 250 Ω. A feedback regulator leaves the limit empty, which skips its
  // tests everywhere above.
  if (threeTerminal && (!topCurrentMin || *topCurrentMin != "none")) {
    request.topCurrentMin =
        positiveQuantity("--top-current-min", topCurrentMin, Unit::ampere).value_or(kDefaultTopCurrentMin);
  }
  readFeedbackOptions(texts, inherited, request);
  const OutputOptions output = readOutputOptions(texts.shared);

  // A range says it all; a single Vref shows its tolerance, 0 when none is given.
  std::optional<double> shownTolerance;
  // Looks for the same two dots by which readSpread recognises a range. For a range the value
  // stays empty, so the echo shows both ends and the JSON has a null "vref_tolerance".
  if (vref->find("..") == std::string::npos)
    shownTolerance = optionalQuantity("--vref-tolerance", vrefTolerance, Unit::fraction).value_or(0);
  std::vector<std::string> requirements;
  requirements.push_back(fmt::format(
      "Vref {}, Iadj {}, Vout {}", spreadText(request.supply, shownTolerance, Unit::volt),
      spreadText(request.adjustCurrent, std::nullopt, Unit::ampere), formatSi(request.target, Unit::volt)));
  // A feedback regulator's echo is as it was before the three-terminal kind came; the drawing and
  // the JSON name its circuit.
  if (threeTerminal) {
    // Spells out the equation, and marks a circuit inferred from --iadj so that a user who meant a
    // feedback pin notices it.
    requirements.push_back(std::string("circuit three-terminal") +
                           (assumed ? " (assumed from --iadj; set --circuit)" : "") +
                           ": Vout = Vref × (1 + R2/R1) + Iadj × R2");
  }
  for (std::string& line : limitLines(request, mode)) requirements.push_back(std::move(line));

  nlohmann::json json = limitsJson(request, mode);
  json["circuit"] = circuitName(request.circuit);
  json["top_current_min"] = optionalJson(request.topCurrentMin);
  addSpreadJson(json, "vref", request.supply);
  json["vout"] = request.target;
  addSpreadJson(json, "iadj", request.adjustCurrent);
  json["vref_tolerance"] = optionalJson(shownTolerance);

  // Plain copies for the drawing, which needs these two numbers and not the whole request.
  const double vrefNominal = request.supply.nominal;
  const double iadjNominal = request.adjustCurrent.nominal;
  return feedbackJob(
      request, output, "compcalc regulator", std::move(json), std::move(requirements),
      [kind, vrefNominal, iadjNominal](const Result& result) {
        return regulatorDrawing(result, kind, vrefNominal, iadjNominal);
      },
      checked);
}

}  // namespace

Job parseDividerJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  return dividerJob(arguments, inherited, Mode::search);
}

Job parseRegulatorJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  return regulatorJob(arguments, inherited, Mode::search);
}

Job parseDividerCheck(const std::vector<std::string>& arguments) {
  // A check starts from empty inherited options, so its tolerances and limits come from its own
  // line and the defaults alone.
  return dividerJob(arguments, InheritedOptions{}, Mode::check);
}

Job parseRegulatorCheck(const std::vector<std::string>& arguments) {
  return regulatorJob(arguments, InheritedOptions{}, Mode::check);
}

}  // namespace compcalc
