// The value subcommand: the networks nearest to one resistance or capacitance.
#include <nlohmann/json.hpp>

#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/value.hpp"

namespace compcalc {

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
  job.search = [request](std::optional<std::size_t> top) {
    Findings found = searchValue(request, top);
    SearchOutcome outcome;
    outcome.results = std::move(found.results);
    outcome.window = found.window;
    if (outcome.results.empty()) outcome.shortfall = "No network of these parts.";
    return outcome;
  };
  job.draw = valueDrawing;
  return job;
}

}  // namespace compcalc
