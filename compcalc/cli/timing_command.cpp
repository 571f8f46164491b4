// The timing subcommand: a rectangular signal by frequency and duty or by its two times.
#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/timing.hpp"

namespace compcalc {

Job parseTimingJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  CommandLine commandLine{
      "timing", "The resistor and capacitor networks of a rectangular signal, best worst case first."};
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
                     "the window the worst case of both times must stay inside, such as 2%", "PCT");
  addSharedOptions(commandLine, shared, true);
  commandLine.parse(arguments);

  TimingRequest request;
  if (circuit && *circuit != "steered" && *circuit != "555") {
    throw UsageError{"--circuit: \"" + *circuit + "\" is not steered or 555"};
  }
  request.circuit = circuit && *circuit == "555" ? TimerCircuit::astable : TimerCircuit::steered;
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
    request.high = d / f;
    request.low = (1 - d) / f;
  }
  if (request.circuit == TimerCircuit::astable) {
    if (factor) throw UsageError{"--factor: the 555 circuit's factor is ln 2"};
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
  request.resistors = resolveParts(
      overlay(inherited.resistors, readPartsOptions(shared.resistors, "", ComponentKind::resistor)),
      ComponentKind::resistor, "--");
  request.capacitors = resolveParts(
      overlay(inherited.capacitors, readPartsOptions(shared.capacitors, "cap-", ComponentKind::capacitor)),
      ComponentKind::capacitor, "--cap-");
  requirePartsWithinBudget(
      {{&request.resistors, {"--parts", "--range"}}, {&request.capacitors, {"--cap-parts", "--cap-range"}}});
  request.prefer = readPrefer(shared, inherited);

  Job job;
  job.output = readOutputOptions(shared);
  job.accuracy = request.accuracy;
  job.report.title = "compcalc timing";
  job.report.layout = &timingLayout(request.circuit);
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
  job.report.requirements.push_back(describeParts(request.resistors));
  job.report.requirements.push_back(describeParts(request.capacitors));
  job.report.request =
      nlohmann::json{
          {"circuit", request.circuit == TimerCircuit::astable ? "555" : "steered"},
          {"t1", request.high},
          {"t0", request.low},
          {"frequency", 1 / period},
          {"duty", request.high / period},
          {"factor", request.factor},
          {"accuracy", request.accuracy ? nlohmann::json(*request.accuracy) : nlohmann::json(nullptr)},
          {"resistors", partsJson(request.resistors)},
          {"capacitors", partsJson(request.capacitors)},
          {"prefer", request.prefer.values}}
          .dump();
  job.search = [request](std::optional<std::size_t> top) {
    Findings found = searchTiming(request, top);
    SearchOutcome outcome{std::move(found.results), {}};
    if (!outcome.results.empty()) return outcome;
    outcome.shortfall =
        found.nearestWorstError
            ? fmt::format("{} Parts: {}; {}.", reachableText(*found.nearestWorstError, request.accuracy),
                          describeParts(request.resistors), describeParts(request.capacitors))
            : "No choice of these parts gives both times.";
    return outcome;
  };
  job.draw = request.circuit == TimerCircuit::astable ? astableDrawing : steeredDrawing;
  return job;
}

}  // namespace compcalc
