// The value subcommand: the networks nearest to one resistance or capacitance.
#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/value.hpp"

namespace compcalc {

namespace {

// What a target outside every network of the parts is told: the values its parts reach, from the
// smallest part over the part count (all in parallel for resistors, in series for capacitors) to
// the largest times the count, and the part it takes at least (or three parts, when they reach
// it); empty when it is inside.
std::string beyondReach(const ValueRequest& request) {
  const std::vector<double>& values = request.parts.values;
  const double count = request.parts.maxParts;
  const ValueRange reach{values.front() / count, values.back() * count};
  const double target = request.target;
  if (target >= reach.min && target <= reach.max) return {};
  const Unit unit = unitOf(request.parts.kind);
  const bool above = target > reach.max;
  std::string text =
      fmt::format("{} is outside what these parts reach, {}..{}: it takes a part of {} or {}",
                  formatSi(target, unit), formatSi(reach.min, unit), formatSi(reach.max, unit),
                  formatSi(above ? target / count : target * count, unit), above ? "more" : "less");
  // Three parts of the same values reach a third further.
  if (request.parts.maxParts < 3 && (above ? values.back() * 3 >= target : values.front() / 3 <= target))
    text += ", or --parts 3";
  return text + ".";
}

}  // namespace

Job parseValueJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  CommandLine commandLine{"value", "The networks nearest to one value, simplest first (--rank)."};
  SharedTexts shared;
  std::optional<std::string> target, accuracy;
  bool capacitor = false;
  commandLine.positional("VALUE", target, "the value to build, such as 5.1k or 330n");
  commandLine.flag("--capacitor", capacitor,
                   "build a capacitance (parallel adds); the --cap- options then apply too");
  commandLine.option("--accuracy", accuracy,
                     "the window the error must stay inside, such as 1% (default: the best reachable error "
                     "plus the parts' tolerance)",
                     "PCT");
  addSharedOptions(commandLine, shared, true);
  commandLine.parse(arguments);

  ValueRequest request;
  const ComponentKind kind = capacitor ? ComponentKind::capacitor : ComponentKind::resistor;
  request.target = requiredQuantity("VALUE", target, unitOf(kind));
  requireAbove("VALUE", *target, request.target, 0, "0");
  if (capacitor) {
    // The plain parts options describe the capacitors here, over the --cap- ones.
    const PartsOptions capacitorOptions =
        overlay(inherited.capacitors, readPartsOptions(shared.capacitors, "cap-", ComponentKind::capacitor));
    request.parts = resolveParts(
        overlay(capacitorOptions, readPartsOptions(shared.resistors, "", ComponentKind::capacitor)), kind,
        "--cap-");
  } else {
    request.parts =
        resolveParts(overlay(inherited.resistors, readPartsOptions(shared.resistors, "", kind)), kind, "--");
  }
  // A capacitor's plain parts options override its --cap- ones: the message names what was typed,
  // and a range not typed by the family of the parts option.
  const auto family = [&](const std::optional<std::string>& plain, const std::optional<std::string>& cap,
                          const std::string& otherwise) {
    return plain ? "--" : capacitor && cap ? "--cap-" : otherwise;
  };
  const std::string partsFamily = family(shared.resistors.parts, shared.capacitors.parts, "--");
  requirePartsWithinBudget(
      {{&request.parts,
        {partsFamily + "parts",
         family(shared.resistors.range, shared.capacitors.range, partsFamily) + "range"}}});
  request.prefer = readPrefer(shared, inherited);
  request.rank = readRank(shared);
  request.accuracy = optionalQuantity("--accuracy", accuracy, Unit::fraction);
  if (request.accuracy) requireAbove("--accuracy", *accuracy, *request.accuracy, 0, "0");

  Job job;
  job.output = readOutputOptions(shared);
  job.report.title = "compcalc value";
  job.report.layout = &valueLayout(kind);
  job.accuracy = request.accuracy;
  job.report.requirements = {"value " + formatSi(request.target, unitOf(kind))};
  if (request.accuracy)
    job.report.requirements.push_back("error within " + formatSi(*request.accuracy, Unit::fraction));
  job.report.requirements.push_back(describeParts(request.parts));
  job.report.requirements.push_back(rankLine(request.rank));
  job.report.request = nlohmann::json{
      {"value", request.target},
      {"kind", capacitor ? "capacitor" : "resistor"},
      {"accuracy", request.accuracy ? nlohmann::json(*request.accuracy) : nlohmann::json(nullptr)},
      {"parts", partsJson(request.parts)},
      {"prefer", request.prefer.values},
      {"rank",
       rankName(
           request.rank)}}.dump();
  job.search = [request](std::optional<std::size_t> top, const Deadline& deadline) {
    SearchOutcome outcome;
    const std::string parts = " Parts: " + describeParts(request.parts) + ".";
    const std::string beyond = beyondReach(request);
    // Without an accuracy the window would take the nearest network however far it is.
    if (!beyond.empty() && !request.accuracy) {
      outcome.shortfall = beyond + parts;
      return outcome;
    }
    Findings found = searchValue(request, top, deadline);
    outcome.results = std::move(found.results);
    outcome.window = found.window;
    outcome.timeLimitReached = found.timeLimitReached;
    if (!outcome.results.empty() || outcome.timeLimitReached) return outcome;
    if (beyond.empty()) {
      ValueRequest nearest = request;
      nearest.accuracy = std::numeric_limits<double>::infinity();
      nearest.rank = RankOrder::error;
      const Findings nearestFound = searchValue(nearest, 1, deadline);
      if (nearestFound.results.empty()) {
        outcome.shortfall = "Nothing is inside the accuracy." + analysisCutText() + parts;
        return outcome;
      }
      const Result& best = nearestFound.results.front();
      outcome.shortfall = fmt::format("The nearest network, {}, is {} off", best.networks[0].text,
                                      formatPercent(best.worstError, false));
      outcome.shortfall += request.accuracy ? fmt::format(", more than the accuracy of {} asked.",
                                                          formatPercent(*request.accuracy, false))
                                            : ". " + windowMissText();
    } else {
      outcome.shortfall = beyond;
    }
    outcome.shortfall += parts;
    return outcome;
  };
  job.draw = valueDrawing;
  return job;
}

}  // namespace compcalc
