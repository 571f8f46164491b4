// The divider and regulator subcommands: their options, checks and request echo.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/job.hpp"
#include "compcalc/cli/range_checks.hpp"
#include "compcalc/cli/search_messages.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/report/circuit_drawing.hpp"
#include "compcalc/search/divider.hpp"

namespace compcalc {

namespace {

// The options the divider and the regulator share.
struct FeedbackTexts {
  SharedTexts shared;
  std::optional<std::string> vout;
  std::optional<std::string> powerMax;
  std::optional<std::string> currentMax;
  std::optional<std::string> total;
  std::optional<std::string> accuracy;
};

void addFeedbackOptions(CommandLine& commandLine, FeedbackTexts& texts) {
  commandLine.option("--vout", texts.vout, "output voltage", "V");
  commandLine.option("--power", texts.powerMax,
                     "the most any single resistor may dissipate, at nominal values", "W");
  commandLine.option("--current-max", texts.currentMax,
                     "the most current the divider may draw, at nominal values", "A");
  commandLine.option("--total", texts.total, "the range MIN..MAX of upper plus lower network", "MIN..MAX");
  commandLine.option("--accuracy", texts.accuracy, "the window the worst case must stay inside, such as 1%",
                     "PCT");
  addSharedOptions(commandLine, texts.shared, false);
}

void readFeedbackOptions(const FeedbackTexts& texts, const InheritedOptions& inherited,
                         DividerRequest& request) {
  request.powerMax = optionalQuantity("--power", texts.powerMax, Unit::watt);
  request.currentMax = optionalQuantity("--current-max", texts.currentMax, Unit::ampere);
  if (texts.total) request.total = readRange("--total", *texts.total, Unit::ohm);
  request.accuracy = optionalQuantity("--accuracy", texts.accuracy, Unit::fraction);
  if (request.accuracy) requireAbove("--accuracy", *texts.accuracy, *request.accuracy, 0, "0");
  if (request.powerMax) requireAbove("--power", *texts.powerMax, *request.powerMax, 0, "0");
  if (request.currentMax) requireAbove("--current-max", *texts.currentMax, *request.currentMax, 0, "0");
  request.resistors = resolveParts(
      overlay(inherited.resistors, readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor)),
      ComponentKind::resistor, "--");
  requirePartsWithinBudget({{&request.resistors, {"--parts", "--range"}}});
  request.prefer = readPrefer(texts.shared, inherited);
}

// What stopped every pair: the best worst case reachable and the limits that removed the rest.
std::string dividerShortfall(const DividerRequest& request, const DividerFindings& findings) {
  if (!findings.found.nearestWorstError) return "No pair of these networks gives an output.";
  std::string text = reachableText(*findings.found.nearestWorstError, request.accuracy);
  const LimitRemovals& removed = findings.removed;
  std::vector<std::string> removals;
  if (removed.power > 0) removals.push_back(fmt::format("{} by --power", removed.power));
  if (removed.current > 0) removals.push_back(fmt::format("{} by --current-max", removed.current));
  if (removed.total > 0) removals.push_back(fmt::format("{} by --total", removed.total));
  std::vector<std::string> limits;
  if (request.powerMax) limits.push_back("--power " + formatSi(*request.powerMax, Unit::watt));
  if (request.currentMax) limits.push_back("--current-max " + formatSi(*request.currentMax, Unit::ampere));
  if (request.total) {
    limits.push_back("--total " + formatSi(request.total->min, Unit::ohm) + ".." +
                     formatSi(request.total->max, Unit::ohm));
  }
  if (!removals.empty()) {
    text += fmt::format(" Pairs {}removed: {}.", request.accuracy ? "inside the accuracy " : "",
                        fmt::join(removals, ", "));
  } else if (!limits.empty()) {
    // The limits cut every window before any pair was tried.
    text += fmt::format(" No pair of these parts meets {}.", fmt::join(limits, " and "));
  }
  text += " Parts: " + describeParts(request.resistors) + ".";
  return text;
}

// The limits in words, for the echo above the table.
std::vector<std::string> limitLines(const DividerRequest& request) {
  std::vector<std::string> lines;
  if (request.accuracy) lines.push_back("worst case within " + formatSi(*request.accuracy, Unit::fraction));
  std::vector<std::string> limits;
  if (request.powerMax) limits.push_back("power per resistor ≤ " + formatSi(*request.powerMax, Unit::watt));
  if (request.currentMax) limits.push_back("current ≤ " + formatSi(*request.currentMax, Unit::ampere));
  if (request.total) {
    limits.push_back("upper + lower " + formatSi(request.total->min, Unit::ohm) + ".." +
                     formatSi(request.total->max, Unit::ohm));
  }
  if (!limits.empty()) lines.push_back(fmt::format("{}", fmt::join(limits, ", ")));
  lines.push_back(describeParts(request.resistors));
  if (!request.prefer.values.empty())
    lines.push_back(fmt::format("preferred: {} values", request.prefer.values.size()));
  return lines;
}

nlohmann::json limitsJson(const DividerRequest& request) {
  nlohmann::json json = nlohmann::json::object();
  json["accuracy"] = request.accuracy ? nlohmann::json(*request.accuracy) : nlohmann::json(nullptr);
  json["power"] = request.powerMax ? nlohmann::json(*request.powerMax) : nlohmann::json(nullptr);
  json["current_max"] = request.currentMax ? nlohmann::json(*request.currentMax) : nlohmann::json(nullptr);
  json["total"] =
      request.total ? nlohmann::json({request.total->min, request.total->max}) : nlohmann::json(nullptr);
  json["resistors"] = partsJson(request.resistors);
  json["prefer"] = request.prefer.values;
  return json;
}

Job feedbackJob(const DividerRequest& request, const OutputOptions& output, const std::string& title,
                nlohmann::json requestJson, std::vector<std::string> requirements,
                std::function<std::string(const Result&)> draw) {
  Job job;
  job.report.title = title;
  job.report.layout = &dividerLayout(request.ratioOnly);
  job.report.request = requestJson.dump();
  job.report.requirements = std::move(requirements);
  job.output = output;
  job.accuracy = request.accuracy;
  job.search = [request](std::optional<std::size_t> top) {
    DividerFindings findings = searchDivider(request, top);
    SearchOutcome outcome{std::move(findings.found.results), {}};
    if (outcome.results.empty()) outcome.shortfall = dividerShortfall(request, findings);
    return outcome;
  };
  job.draw = std::move(draw);
  return job;
}

}  // namespace

Job parseDividerJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  CommandLine commandLine{
      "divider", "The upper and lower resistor networks of a voltage divider, best worst case first."};
  FeedbackTexts texts;
  std::optional<std::string> vin, ratio, load, vinTolerance;
  commandLine.option("--vin", vin, "input voltage", "V");
  commandLine.option("--ratio", ratio, "Vout/Vin, instead of --vin and --vout", "R");
  commandLine.option("--load", load, "a load across the lower network (none: unloaded)", "OHMS");
  commandLine.option("--vin-tolerance", vinTolerance, "input voltage tolerance, such as 5%", "PCT");
  addFeedbackOptions(commandLine, texts);
  commandLine.parse(arguments);

  DividerRequest request;
  request.circuit = FeedbackCircuit::divider;
  if (ratio) {
    if (vin || texts.vout) throw UsageError{"--ratio: cannot go with --vin or --vout"};
    request.ratioOnly = true;
    request.supply = 1;
    request.target = readQuantity("--ratio", *ratio, Unit::fraction);
    requireBetween("--ratio", *ratio, request.target, 0, 1, "0", "1");
  } else {
    request.supply = requiredQuantity("--vin", vin, Unit::volt);
    request.target = requiredQuantity("--vout", texts.vout, Unit::volt);
    requireAbove("--vin", *vin, request.supply, 0, "0 V");
    requireBetween("--vout", *texts.vout, request.target, 0, request.supply, "0 V", "--vin");
  }
  request.load = optionalQuantity("--load", load, Unit::ohm);
  if (request.load) requireAbove("--load", *load, *request.load, 0, "0 Ω");
  request.supplyTolerance = optionalQuantity("--vin-tolerance", vinTolerance, Unit::fraction).value_or(0);
  if (vinTolerance) requirePercentBelow100("--vin-tolerance", *vinTolerance, request.supplyTolerance);
  readFeedbackOptions(texts, inherited, request);
  const OutputOptions output = readOutputOptions(texts.shared);

  std::vector<std::string> requirements;
  std::string target = request.ratioOnly
                           ? "ratio Vout/Vin " + formatSi(request.target, Unit::number)
                           : fmt::format("Vin {} ±{} %, Vout {}", formatSi(request.supply, Unit::volt),
                                         formatSi(request.supplyTolerance * 100, Unit::number),
                                         formatSi(request.target, Unit::volt));
  if (request.load) target += ", load " + formatSi(*request.load, Unit::ohm);
  requirements.push_back(target);
  for (std::string& line : limitLines(request)) requirements.push_back(std::move(line));

  nlohmann::json json = limitsJson(request);
  json["vin"] = request.ratioOnly ? nlohmann::json(nullptr) : nlohmann::json(request.supply);
  json["vout"] = request.ratioOnly ? nlohmann::json(nullptr) : nlohmann::json(request.target);
  json["ratio"] = request.target / request.supply;
  json["load"] = request.load ? nlohmann::json(*request.load) : nlohmann::json(nullptr);
  json["vin_tolerance"] = request.supplyTolerance;

  const std::string inputLabel = request.ratioOnly ? "in" : "Vin " + formatSi(request.supply, Unit::volt);
  const std::string outputLabel = request.ratioOnly ? "out" : "Vout";
  return feedbackJob(request, output, "compcalc divider", std::move(json), std::move(requirements),
                     [inputLabel, outputLabel](const Result& result) {
                       return dividerDrawing(result, inputLabel, outputLabel);
                     });
}

Job parseRegulatorJob(const std::vector<std::string>& arguments, const InheritedOptions& inherited) {
  CommandLine commandLine{
      "regulator",
      "The feedback divider of an adjustable regulator: Vout = Vref × (1 + Rtop/Rbottom) + Iadj × Rtop."};
  FeedbackTexts texts;
  std::optional<std::string> vref, iadj, vrefTolerance;
  commandLine.option("--vref", vref, "the regulator's reference voltage", "V");
  commandLine.option("--iadj", iadj, "the adjust pin's current (default 0)", "A");
  commandLine.option("--vref-tolerance", vrefTolerance, "reference voltage tolerance, such as 2%", "PCT");
  addFeedbackOptions(commandLine, texts);
  commandLine.parse(arguments);

  DividerRequest request;
  request.circuit = FeedbackCircuit::regulator;
  request.supply = requiredQuantity("--vref", vref, Unit::volt);
  request.target = requiredQuantity("--vout", texts.vout, Unit::volt);
  request.adjustCurrent = optionalQuantity("--iadj", iadj, Unit::ampere).value_or(0);
  requireAbove("--vref", *vref, request.supply, 0, "0 V");
  requireAbove("--vout", *texts.vout, request.target, request.supply, "--vref");
  if (iadj) requireNotNegative("--iadj", *iadj, request.adjustCurrent);
  request.supplyTolerance = optionalQuantity("--vref-tolerance", vrefTolerance, Unit::fraction).value_or(0);
  if (vrefTolerance) requirePercentBelow100("--vref-tolerance", *vrefTolerance, request.supplyTolerance);
  readFeedbackOptions(texts, inherited, request);
  const OutputOptions output = readOutputOptions(texts.shared);

  std::vector<std::string> requirements;
  requirements.push_back(fmt::format("Vref {} ±{} %, Iadj {}, Vout {}", formatSi(request.supply, Unit::volt),
                                     formatSi(request.supplyTolerance * 100, Unit::number),
                                     formatSi(request.adjustCurrent, Unit::ampere),
                                     formatSi(request.target, Unit::volt)));
  for (std::string& line : limitLines(request)) requirements.push_back(std::move(line));

  nlohmann::json json = limitsJson(request);
  json["vref"] = request.supply;
  json["vout"] = request.target;
  json["iadj"] = request.adjustCurrent;
  json["vref_tolerance"] = request.supplyTolerance;

  const std::string vrefLabel = "Vref " + formatSi(request.supply, Unit::volt);
  return feedbackJob(request, output, "compcalc regulator", std::move(json), std::move(requirements),
                     [vrefLabel](const Result& result) { return regulatorDrawing(result, vrefLabel); });
}

}  // namespace compcalc
