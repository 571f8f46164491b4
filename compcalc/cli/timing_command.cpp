// The timing subcommand: a rectangular signal by frequency and duty or by its two times.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "compcalc/cli/check_command.hpp"
#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/network_text.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/timing.hpp"

namespace compcalc {

namespace {

// One resistor network's own parts options.
struct NetworkTexts {
  // Also builds names: "--r1-parts" for a search, "--r1" for a check, and "r1_resistors" in the
  // request's JSON.
  std::string role;   // "r1", as in the options and the result columns
  std::string label;  // "R1"
  PartsTexts texts;
  std::optional<std::string> network;  // a check's given network
};

// A check's given network, named by its option.
NetworkList checkedNetwork(const std::string& option, const std::optional<std::string>& text,
                           ComponentKind kind) {
  if (!text) throw UsageError{option + " is required"};
  return parseNetworkText(option, *text, kind);
}

// Names the options a budget error should point at: the network's own where typed, else the shared
// one its value came from. With --r1-parts alone, R1 is reported under --r1-parts and --range.
PartsOptionNames optionNames(const NetworkTexts& network) {
  return {network.texts.parts ? "--" + network.role + "-parts" : "--parts",
          network.texts.range ? "--" + network.role + "-range" : "--range"};
}

// The resistors in words: the shared set, and each network's own where it has them.
std::string resistorsText(const TimingRequest& request, const NetworkTexts& high, const NetworkTexts& low) {
  std::string text = describeParts(request.resistors);
  if (request.highResistors) text += "; " + high.label + ": " + describeParts(*request.highResistors);
  if (request.lowResistors) text += "; " + low.label + ": " + describeParts(*request.lowResistors);
  return text;
}

// Builds the job of a search and of a check alike: registers the options, validates them into a
// TimingRequest, then fills in the report's heading and the closures that do the work. The
// closures run after this function has returned, so they capture copies and no local by reference.
Job timingJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited, JobMode mode) {
  const bool check = mode == JobMode::check;
  CommandLine commandLine{
      check ? "check timing" : "timing",
      check ? "One rectangular signal of given networks: its row and drawing, as a search prints them."
            : "The resistor and capacitor networks of a rectangular signal, simplest first (--rank)."};
  SharedTexts shared;
  std::optional<std::string> frequency, duty, high, low, circuit, factor, accuracy;
  commandLine.option("--frequency", frequency, "the signal's frequency", "F");
  commandLine.option("--duty", duty, "T1/(T1+T0), such as 60%", "D");
  commandLine.option("--high", high, "T1, instead of --frequency and --duty", "T");
  commandLine.option("--low", low, "T0, instead of --frequency and --duty", "T");
  commandLine.option("--circuit", circuit, "steered (default; T1 = k·R1·C, T0 = k·R0·C) or 555",
                     "steered|555");
  commandLine.option("--factor", factor, "k of the steered circuit (default ln 2)", "K");
  commandLine.option("--accuracy", accuracy,
                     check ? "the window the worst case of both times must stay inside, such as 2% "
                             "(default: none)"
                           : "the window the worst case of both times must stay inside, such as 2% "
                             "(default: the best reachable worst case plus the larger tolerance)",
                     "PCT");
  if (check) {
    // The networks are given: of the parts options only the tolerances say anything about them,
    // and a check ranks nothing.
    addToleranceOption(commandLine, shared.resistors, "", "resistor");
    // With only the tolerances registered, a check's other parts texts stay empty, so resolveParts
    // works from its defaults and the networks' own sets are never made.
    addToleranceOption(commandLine, shared.capacitors, "cap-", "capacitor");
    addOutputOptions(commandLine, shared);
  } else {
    addSharedOptions(commandLine, shared, true);
  }
  // Each resistor network's own parts, named as the circuit names it; every resistor keeps the
  // one tolerance of --tolerance.
  std::array<NetworkTexts, 4> own{
      {{"r1", "R1", {}, {}}, {"r0", "R0", {}, {}}, {"ra", "RA", {}, {}}, {"rb", "RB", {}, {}}}};
  // The circuit is unknown until the line is parsed, so the options of all four networks are
  // registered here; those of the other circuit are refused further down.
  for (NetworkTexts& network : own) {
    if (check) {
      commandLine.option("--" + network.role, network.network,
                         "the " + network.label + " network, such as 4k7+1k", "NETWORK");
    } else {
      addPartsOptions(commandLine, network.texts, network.role + "-", network.label + " resistor", false);
    }
  }
  std::optional<std::string> capacitorNetwork;
  if (check)
    commandLine.option("--c", capacitorNetwork, "the capacitor network, such as 100n||22n", "NETWORK");
  commandLine.parse(arguments);

  TimingRequest request;
  // Any other word must be refused here, because the assignment below takes everything that is not
  // "555", a missing option included, as steered.
  if (circuit && *circuit != "steered" && *circuit != "555") {
    throw UsageError{"--circuit: \"" + *circuit + "\" is not steered or 555"};
  }
  request.circuit = circuit && *circuit == "555" ? TimerCircuit::astable : TimerCircuit::steered;
  // Either time alone selects this form, and the missing one is then reported as required. The
  // dereferences of high and low below depend on that.
  if (high || low) {
    if (frequency || duty) throw UsageError{"--high: cannot go with --frequency or --duty"};
    request.high = requiredQuantity("--high", high, Unit::second);
    request.low = requiredQuantity("--low", low, Unit::second);
    requireAbove("--high", *high, request.high, 0, "0 s");
    requireAbove("--low", *low, request.low, 0, "0 s");
  } else {
    const double f = requiredQuantity("--frequency", frequency, Unit::hertz);
    const double d = requiredQuantity("--duty", duty, Unit::fraction);
    requireAbove("--frequency", *frequency, f, 0, "0 Hz");
    requireBetween("--duty", *duty, d, 0, 1, "0", "100 %");
    // The duty splits the period 1/f in two: 1 kHz at 60 % gives T1 = 0.6/1000 = 600 µs and T0 =
    // 0.4/1000 = 400 µs.
    request.high = d / f;
    request.low = (1 - d) / f;
  }
  if (request.circuit == TimerCircuit::astable) {
    if (factor) throw UsageError{"--factor: the 555 circuit's factor is ln 2"};
    // T1 - T0 = ln 2·RA·C in this circuit, so equal times would need RA = 0; a duty of exactly 50
    // % is refused as well. The test is on the times, so it covers --high and --low too.
    if (!(request.high > request.low)) {
      throw UsageError{
          "--duty: the 555 astable gives a duty above 50 % only (T1 > T0); use --circuit steered"};
    }
  } else {
    request.factor = optionalQuantity("--factor", factor, Unit::number).value_or(std::numbers::ln2);
    if (factor) requireAbove("--factor", *factor, request.factor, 0, "0");
  }
  request.accuracy = optionalQuantity("--accuracy", accuracy, Unit::fraction);
  if (request.accuracy) requireAbove("--accuracy", *accuracy, *request.accuracy, 0, "0");
  // Options typed here lie over the inherited ones. The overlay is kept unresolved because a
  // network's own options are laid over it in turn before they are resolved.
  const PartsOptions sharedResistors =
      overlay(inherited.resistors, readPartsOptions(shared.resistors, "", ComponentKind::resistor));
  request.resistors = resolveParts(sharedResistors, ComponentKind::resistor, "--");
  const bool astable = request.circuit == TimerCircuit::astable;
  for (std::size_t i = 0; i < own.size(); ++i) {
    // Entries 0 and 1 of own belong to the steered circuit, 2 and 3 to the 555, so the order of
    // that array matters. With --ra-parts on a steered circuit, i is 2: astable is false, i >= 2
    // is true, and the option is refused.
    if ((anyGiven(own[i].texts) || own[i].network) && astable != (i >= 2)) {
      throw UsageError{"--" + own[i].role + "-…", "the " + own[i].label + " network is " +
                                                      (astable ? "the steered circuit's" : "the 555's") +
                                                      "; this circuit's are " +
                                                      (astable ? "RA and RB" : "R1 and R0")};
    }
  }
  // From here on "high" is R1 or RA and "low" is R0 or RB. For the 555 the high network is RA
  // alone, although T1 also runs through RB.
  const NetworkTexts& highTexts = own[astable ? 2 : 0];
  const NetworkTexts& lowTexts = own[astable ? 3 : 1];
  // Set only when the network has an option of its own. An empty set means the shared one applies:
  // the report then leaves the network out and the JSON gives null.
  if (anyGiven(highTexts.texts))
    request.highResistors = resolveOwnParts(sharedResistors, highTexts.texts, highTexts.role + "-");
  if (anyGiven(lowTexts.texts))
    request.lowResistors = resolveOwnParts(sharedResistors, lowTexts.texts, lowTexts.role + "-");
  request.capacitors = resolveParts(
      overlay(inherited.capacitors, readPartsOptions(shared.capacitors, "cap-", ComponentKind::capacitor)),
      ComponentKind::capacitor, "--cap-");
  const PartsOptionNames capacitorNames{"--cap-parts", "--cap-range"};
  // Once one network has its own set, the two resistor sets can differ and each is budgeted under
  // its own option names; otherwise the shared set is listed once.
  if (request.highResistors || request.lowResistors) {
    requirePartsWithinBudget({{&request.highParts(), optionNames(highTexts)},
                              {&request.lowParts(), optionNames(lowTexts)},
                              {&request.capacitors, capacitorNames}});
  } else {
    requirePartsWithinBudget(
        {{&request.resistors, {"--parts", "--range"}}, {&request.capacitors, capacitorNames}});
  }
  request.prefer = readPrefer(shared, inherited);
  std::optional<std::array<NetworkList, 3>> checked;
  if (check) {
    // Runs after the circuit's networks are settled, so a network of the wrong circuit gets its
    // own message before a missing one is called required. The order high, low, capacitor is the
    // one the check's closure unpacks.
    checked = {checkedNetwork("--" + highTexts.role, highTexts.network, ComponentKind::resistor),
               checkedNetwork("--" + lowTexts.role, lowTexts.network, ComponentKind::resistor),
               checkedNetwork("--c", capacitorNetwork, ComponentKind::capacitor)};
  }
  request.rank = readRank(shared);

  Job job;
  job.output = readOutputOptions(shared);
  job.accuracy = request.accuracy;
  job.report.title = check ? "compcalc check timing" : "compcalc timing";
  job.report.layout = &timingLayout(request.circuit);
  // Frequency and duty are worked back from the two times, so both ways of asking give the same
  // report: 600 µs and 400 µs read as 1 kHz and 60 %.
  const double period = request.high + request.low;
  job.report.requirements = {
      fmt::format("{}: T1 {}, T0 {} (frequency {}, duty {})",
                  request.circuit == TimerCircuit::astable
                      ? "555 astable, T1 = ln 2·(RA+RB)·C, T0 = ln 2·RB·C"
                      : fmt::format("steered, T = {}·R·C", formatSi(request.factor, Unit::number)),
                  formatSi(request.high, Unit::second), formatSi(request.low, Unit::second),
                  formatSi(1 / period, Unit::hertz), formatSi(request.high / period, Unit::fraction))};
  if (request.accuracy)
    job.report.requirements.push_back("worst case within " + formatSi(*request.accuracy, Unit::fraction));
  const double middle = timingImpedanceTarget(request);
  if (check) {
    job.report.requirements.push_back(fmt::format(
        "resistors ±{} %, capacitors ±{} %", formatSi(request.resistors.tolerance * 100, Unit::number),
        formatSi(request.capacitors.tolerance * 100, Unit::number)));
  } else {
    job.report.requirements.push_back(resistorsText(request, highTexts, lowTexts));
    job.report.requirements.push_back(describeParts(request.capacitors));
    job.report.requirements.push_back(rankLine(request.rank));
    job.report.requirements.push_back("impedance: resistor networks' geometric mean nearest " +
                                      formatSi(middle, Unit::ohm));
  }
  nlohmann::json requestJson{
      {"circuit", request.circuit == TimerCircuit::astable ? "555" : "steered"},
      {"t1", request.high},
      {"t0", request.low},
      {"frequency", 1 / period},
      {"duty", request.high / period},
      {"factor", request.factor},
      {"accuracy", request.accuracy ? nlohmann::json(*request.accuracy) : nlohmann::json(nullptr)},
      {"resistors", partsJson(request.resistors)},
      {highTexts.role + "_resistors",
       request.highResistors ? partsJson(*request.highResistors) : nlohmann::json(nullptr)},
      {lowTexts.role + "_resistors",
       request.lowResistors ? partsJson(*request.lowResistors) : nlohmann::json(nullptr)},
      {"capacitors", partsJson(request.capacitors)},
      {"prefer", request.prefer.values},
      {"rank", rankName(request.rank)},
      {"impedance_target", {{"figure", "geometric_mean"}, {"value", middle}}}};
  // A check ranks nothing, and of its given networks' parts only the tolerances are the request's.
  if (check) {
    // The keys of both circuits are listed, though only one pair is present; erasing an absent key
    // does nothing.
    for (const char* key : {"prefer", "rank", "impedance_target", "r1_resistors", "r0_resistors",
                            "ra_resistors", "rb_resistors"})
      requestJson.erase(key);
    requestJson["resistors"] = {{"tolerance", request.resistors.tolerance}};
    requestJson["capacitors"] = {{"tolerance", request.capacitors.tolerance}};
  }
  job.report.request = requestJson.dump();
  // Made into text now because highTexts and lowTexts refer to the local array own, which is gone
  // by the time the search runs.
  const std::string partsText =
      resistorsText(request, highTexts, lowTexts) + "; " + describeParts(request.capacitors);
  job.draw = request.circuit == TimerCircuit::astable ? astableDrawing : steeredDrawing;
  if (checked) {
    // The one row of the given networks, as a search that found them would print it.
    job.search = [request, checked](std::optional<std::size_t>, const Deadline&) {
      // The number of results and the deadline are ignored, as there is a single row to work out.
      const auto& [highs, lows, capacitors] = *checked;
      SearchOutcome outcome;
      outcome.results = {timingResult(request, highs, lows, capacitors, highs.network(0), lows.network(0),
                                      capacitors.network(0))};
      // A missed accuracy does not remove the row: it stays in the results, with the reason in
      // unmet beside it.
      if (std::optional<std::string> missed =
              missedAccuracy(outcome.results.front().worstError, request.accuracy))
        outcome.unmet.push_back(std::move(*missed));
      return outcome;
    };
    // A check leaves before job.list is set, so it has no candidates to list.
    return job;
  }
  job.search = [request, partsText](std::optional<std::size_t> top, const Deadline& deadline) {
    Findings found = searchTiming(request, top, deadline);
    SearchOutcome outcome;
    outcome.results = std::move(found.results);
    outcome.window = found.window;
    outcome.timeLimitReached = found.timeLimitReached;
    // A search cut short with nothing found also returns here without a shortfall, since the
    // reasons below hold only for a search that ran to its end.
    if (!outcome.results.empty() || outcome.timeLimitReached) return outcome;
    if (!found.nearestWorstError) {
      outcome.shortfall = "No choice of these parts gives both times.";
      return outcome;
    }
    outcome.shortfall = reachableText(*found.nearestWorstError, request.accuracy);
    // Timing has no limit beside the accuracy, so the tolerances alone keep every choice out.
    if (request.accuracy) {
      const double tolerance = std::max(request.resistors.tolerance, request.capacitors.tolerance);
      // The callback tells whether a search at a tighter tolerance finds anything. It shares the
      // first search's deadline, so these trials get only the time that is left.
      outcome.shortfall += tighterToleranceText(tolerance, *request.accuracy, "choice", [&](double tighter) {
        TimingRequest tightened = request;
        // The minimum keeps a trial from loosening the better kind of part: with 1 % resistors and
        // 5 % capacitors, a trial at 2 % changes only the capacitors.
        for (PartsSet* parts : {&tightened.resistors, &tightened.capacitors})
          parts->tolerance = std::min(parts->tolerance, tighter);
        // Every resistor network keeps the one resistor tolerance.
        for (std::optional<PartsSet>* network : {&tightened.highResistors, &tightened.lowResistors}) {
          // Must follow the loop above, which settles the resistor tolerance copied here.
          if (*network) (*network)->tolerance = tightened.resistors.tolerance;
        }
        const Findings tried = searchTiming(tightened, 1, deadline);
        // No value means undecided: time ran out with nothing found. One result settles the
        // question even if the trial was cut.
        return tried.timeLimitReached && tried.results.empty() ? std::nullopt
                                                               : std::optional<bool>(!tried.results.empty());
      });
    } else {
      // Without an accuracy there is no limit to compare a tighter tolerance with, so the text
      // about the default window is given instead.
      outcome.shortfall += " " + windowMissText();
    }
    outcome.shortfall += " Parts: " + partsText + ".";
    return outcome;
  };
  job.list = [request](const ListingDeadlines& deadlines, const ListingScope&) {
    return listTimingCandidates(request, deadlines);
  };
  return job;
}

}  // namespace

Job parseTimingJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  return timingJob(arguments, inherited, JobMode::search);
}

// A check takes no inherited options, so its tolerances come from its own arguments or the
// defaults.
Job parseTimingCheck(const std::vector<std::string>& arguments) {
  return timingJob(arguments, InheritedOptions{}, JobMode::check);
}

}  // namespace compcalc
