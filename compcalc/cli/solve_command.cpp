/*
 * Runs the solve command: it turns formulas or a named template, with their targets, bounds and
 * parts, into a search request, searches it and writes the report. Control goes from runSolve,
 * which collects the option texts, to parseRequest, which fills one ParsedRequest step by step,
 * and then to the search and the report. The order of those steps matters: formulas come before
 * the targets that name them, quantities before units, and units and output options before the
 * networks, whose building takes time. Vectors in the request and in the report's columns share
 * indexes, so they must grow together. One start time governs both the building of the networks
 * and the search. Bad input leaves as a UsageError, which nothing here catches.
 */
#include "compcalc/cli/solve_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>

#include "compcalc/cli/command_options.hpp"
#include "compcalc/cli/time_limit.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/deadline_watch.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/solve/solve_report.hpp"
#include "compcalc/solve/templates.hpp"
#include "compcalc/solve/units.hpp"

namespace compcalc {

namespace {

using solve::Quantity;

// The rule about names starting with R and C is applied in parseRequest and relied on again in
// readDeclaredUnits, so a change to it touches all three places.
const char* kLanguageHelp =
    "Formulas: NAME = EXPRESSION, several separated by ';' or given as separate arguments; a formula\n"
    "may use the names of those before it. Numbers in the tool's notation (4k7, 100n, 1.59kHz, 1e-3),\n"
    "+ - * / ^, parentheses, a||b (a·b/(a+b); binds tighter than + and -, looser than * and /),\n"
    "sqrt( ) exp( ) log( ) (base 10) ln( ) and pi. Names starting with R are resistors and with C\n"
    "capacitors, each a network the search chooses from the parts options (or its own --var); any\n"
    "other name needs a --const. Every target and bound holds at worst case over every part's\n"
    "tolerance and every constant's range. Ranked by fewest parts, then the worst error over all\n"
    "targets (to 0.001 percentage points), then values outside --prefer, then the values.\n"
    "Units: R is in Ω and C in F; every formula's unit follows from its expression (R*C is a time,\n"
    "1/(2*pi*R*C) a frequency, 20*log of a ratio a level in dB), a constant's from its value's unit\n"
    "(5V) or from where it stands; a number without one (10m) takes its formula's. --unit NAME=UNIT\n"
    "gives one that cannot be told: V A Ω (or ohm) F Hz s W dB, or 1 for a plain number.\n";

// "NAME=REST" split at the first '='; a UsageError naming the option when there is none.
std::pair<std::string, std::string> splitAssignment(const std::string& option, const std::string& text,
                                                    char separator = '=') {
  // Splits at the first separator, so a later one stays in the value. An empty name is refused
  // here, but an empty value passes: "G=" gives "G" and "", and the caller's reader has to judge
  // it.
  const std::size_t at = text.find(separator);
  if (at == std::string::npos || at == 0) {
    throw UsageError{fmt::format("{}: \"{}\" is not NAME{}VALUE", option, text, separator)};
  }
  return {text.substr(0, at), text.substr(at + 1)};
}

// The text of a number without the "dB" that a level may carry.
std::string withoutDecibels(const std::string& text) {
  // Cutting two characters counts on a decibel text ending in "dB": "40dB" becomes "40". A text
  // with any other unit is returned whole, its unit included.
  const std::optional<solve::SolveUnit> written = solve::writtenUnit(text);
  return written && written->decibel ? text.substr(0, text.size() - 2) : text;
}

// readAnyNumber - a number in any unit (a level also in dB), 0 or of a magnitude compcalc computes with.
double readAnyNumber(const std::string& option, const std::string& text) {
  // The suffix is dropped just for the reading; the messages and computable get the text as the
  // user wrote it.
  const std::optional<double> value = solve::readNumber(withoutDecibels(text));
  if (!value) throw UsageError{option + ": \"" + text + "\" is not a number"};
  return computable(option, text, *value);
}

// The unit written on the texts of one value ("5V", "4.5V..5.5V"); a UsageError when they name two.
std::optional<solve::SolveUnit> writtenUnitOf(const std::string& option,
                                              const std::vector<std::string>& texts) {
  // Texts without a unit are passed over, so "4.5V..5.5" is in volts as a whole. Since two
  // different units throw, the last unit found equals those before it; the result is empty when no
  // text names one.
  std::optional<solve::SolveUnit> unit;
  for (const std::string& text : texts) {
    const std::optional<solve::SolveUnit> written = solve::writtenUnit(text);
    if (written && unit && *written != *unit)
      throw UsageError{fmt::format("{}: \"{}\" is {}, the value before it {}", option, text,
                                   solve::unitNounText(*written), solve::unitNounText(*unit))};
    if (written) unit = written;
  }
  return unit;
}

// The text as written, with the unit it stands for when it names none ("10m" for a current: "10mA").
std::string textWithUnit(const std::string& text, const solve::SolveUnit& unit) {
  // A plain number has an empty symbol, and a text that names its own unit needs none, so both
  // come back unchanged.
  const std::string symbol = solve::unitText(unit);
  if (symbol.empty() || solve::writtenUnit(text)) return text;
  // A space goes in only after a digit or a point: 5 in volts reads "5 V", while "10m" in amperes
  // reads "10mA", because the prefix must stay joined to its unit.
  const char last = text.empty() ? ' ' : text.back();
  return text + (last == '.' || (last >= '0' && last <= '9') ? " " : "") + symbol;
}

// A constant and the unit its value names, if any.
struct GivenConstant {
  // Holds the name, the nominal value and the limits min and max that the worst case takes;
  // without a tolerance all three numbers are equal.
  Quantity quantity;
  // Empty when the value names no unit; assignUnits then takes it from --unit or leaves it to the
  // formulas.
  std::optional<solve::SolveUnit> writtenUnit;
};

// --const NAME=VALUE, NAME=VALUE±TOL (TOL in percent of VALUE or absolute; "+-" for "±") or NAME=MIN..MAX.
GivenConstant readConstant(const std::string& text) {
  const auto [name, rest] = splitAssignment("--const", text);
  const std::string option = "--const " + name;
  Quantity constant;
  constant.name = name;
  // The range form is looked for first and returns on its own. "4.5V..5.5V" gives min 4.5, max 5.5
  // and the midpoint 5 as nominal.
  if (rest.find("..") != std::string::npos) {
    const std::size_t at = rest.find("..");
    constant.min = readAnyNumber(option, rest.substr(0, at));
    constant.max = readAnyNumber(option, rest.substr(at + 2));
    // Written as a negated comparison so that a NaN on either side would be refused too; equal
    // ends pass and make an exact constant.
    if (!(constant.min <= constant.max)) throw UsageError{option + ": \"" + rest + "\" has MIN above MAX"};
    constant.nominal = (constant.min + constant.max) / 2;
    return {constant, writtenUnitOf(option, {rest.substr(0, at), rest.substr(at + 2)})};
  }
  std::size_t at = rest.find("±");
  // In UTF-8 "±" is two bytes long, so the width is taken from the literal and not assumed to be
  // one character. The "+-" spelling is tried only when "±" is absent.
  std::size_t width = std::string_view("±").size();
  if (at == std::string::npos) {
    at = rest.find("+-");
    width = 2;
  }
  // Without a tolerance `at` is npos, and substr then takes the whole text as the nominal value.
  constant.nominal = readAnyNumber(option, rest.substr(0, at));
  double spread = 0;
  std::vector<std::string> unitTexts = {rest.substr(0, at)};
  if (at != std::string::npos) {
    const std::string tolerance = rest.substr(at + width);
    // An absolute tolerance may carry a unit, which must match that of the value ("5V±0.1V"). A
    // percentage has no unit to compare, so it stays out of the list.
    if (!tolerance.ends_with("%")) unitTexts.push_back(tolerance);
    // A percentage is taken of the magnitude, which keeps the spread positive for a negative
    // constant: -12 with 5% gives a spread of 0.6 and the limits -12.6 and -11.4.
    spread = tolerance.ends_with("%")
                 ? std::fabs(constant.nominal) * readQuantity(option, tolerance, Unit::fraction)
                 : readAnyNumber(option, tolerance);
    if (!(spread >= 0)) throw UsageError{option + ": \"" + tolerance + "\" is not a tolerance from 0"};
  }
  constant.min = constant.nominal - spread;
  constant.max = constant.nominal + spread;
  // A tolerance that reaches 0 would let the constant vanish or change sign within its range, as
  // 5±6 does with -1..11. The test on spread lets an exact 0 through, where min and max are both
  // 0.
  if (constant.min <= 0 && constant.max >= 0 && spread > 0) {
    throw UsageError{option + ": the range " + rest + " holds 0; give it one sign"};
  }
  return {constant, writtenUnitOf(option, unitTexts)};
}

// --var NAME=VALUE (one part of that value) or NAME:KEY=VALUE,... with the keys of the parts options
// (series, range, values, parts, tolerance, each also with the cap- prefix).
PartsOptions readVariableOptions(const std::string& name, const std::string& optionText, ComponentKind kind) {
  // Collects the items as raw texts first and hands them to the same reader as the shared parts
  // options. Commas separate both the keys and the entries of a value list, so
  // "values=1k,2k2,parts=1" yields the items "values=1k", "2k2" and "parts=1", and the second is
  // joined back to give "1k,2k2".
  PartsTexts texts;
  // The text that an item without '=' continues. It is null until a first key has been read, which
  // is how a leading item without a key is caught.
  std::string* last = nullptr;
  std::size_t begin = 0;
  // The comparison includes the end, so an empty text still yields one empty item and is refused
  // rather than accepted as no options. After the last item `begin` is one past the size, which
  // ends the loop.
  while (begin <= optionText.size()) {
    const std::size_t end = std::min(optionText.find(',', begin), optionText.size());
    const std::string item = optionText.substr(begin, end - begin);
    begin = end + 1;
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      // A list of values goes on over the commas.
      if (!last) throw UsageError{"--var " + name + ": \"" + item + "\" is not KEY=VALUE"};
      *last += "," + item;
      continue;
    }
    std::string key = item.substr(0, equals);
    // The prefix is accepted but carries no information here: the kind was settled by the
    // variable's name, so "cap-series" and "series" fill the same field. When a key is repeated,
    // the later text replaces the earlier one.
    if (key.starts_with("cap-")) key = key.substr(4);
    std::optional<std::string>* field = key == "series"      ? &texts.series
                                        : key == "range"     ? &texts.range
                                        : key == "values"    ? &texts.values
                                        : key == "parts"     ? &texts.parts
                                        : key == "tolerance" ? &texts.tolerance
                                                             : nullptr;
    if (!field) {
      throw UsageError{"--var " + name + ": \"" + key +
                       "\" is not series, range, values, parts or tolerance"};
    }
    *field = item.substr(equals + 1);
    // Points into `texts`, which outlives the loop and whose fields do not move, so the pointer
    // stays valid while items are appended.
    last = &**field;
  }
  // The prefix goes in without leading dashes, like the "cap-" that parseRequest passes.
  return readPartsOptions(texts, "var " + name + ":", kind);
}

// The variables of one parts set share their networks, and all the sets together must fit the
// memory of a search. Returns false, the networks left empty, when the deadline passed first.
bool buildNetworks(std::vector<Quantity>& quantities, const Deadline& deadline) {
  // These pointers lead into `quantities`, so that vector must not grow or be reordered while they
  // are in use. The first variable with a given set stands for all that share it.
  std::vector<const PartsSet*> distinct;
  std::vector<std::vector<std::string>> users;  // the variables of each distinct set
  // For each variable, the index of its set in `distinct`. The entry of a constant stays 0 and is
  // not read.
  std::vector<std::size_t> setOf(quantities.size());
  // The tolerance is left out of the comparison: variables that differ only in it share one list
  // of networks.
  const auto same = [](const PartsSet& a, const PartsSet& b) {
    return a.kind == b.kind && a.values == b.values && a.maxParts == b.maxParts;
  };
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    if (!quantities[q].variable) continue;
    std::size_t d = 0;
    while (d < distinct.size() && !same(*distinct[d], quantities[q].parts)) ++d;
    if (d == distinct.size()) {
      distinct.push_back(&quantities[q].parts);
      users.emplace_back();
    }
    users[d].push_back(quantities[q].name);
    setOf[q] = d;
  }
  // Checked before anything is built, so a request that is too large fails at once instead of
  // first using up the memory. `largest` indexes `distinct`, and so also `users`, which names the
  // variables to narrow.
  if (const std::optional<NetworkBudgetExcess> excess = networkBudgetExcess(distinct)) {
    const PartsSet& set = *distinct[excess->largest];
    throw UsageError{fmt::format(
        "solve: the networks would take {:.0f} MiB, more than the {:.0f} MiB ({} networks) of a search; {} "
        "parts of {} "
        "values "
        "make {:.0f} networks for {}: narrow the range or take fewer parts",
        std::ceil(excess->bytes / (1 << 20)), static_cast<double>(kNetworkMemoryBudget) / (1 << 20),
        kNetworkBudgetNetworks, set.maxParts, set.values.size(), excess->networks,
        fmt::join(users[excess->largest], ", "))};
  }
  // The lists are gathered here first and handed to the quantities only when all are complete.
  // That is what leaves the networks empty, and not half filled, when the deadline passes midway.
  std::vector<std::shared_ptr<const NetworkList>> built;
  // One cutoff serves all the sets, so they draw on the same time and not on a limit each.
  Cutoff cutoff(deadline);
  try {
    for (const PartsSet* set : distinct)
      built.push_back(std::make_shared<const NetworkList>(compcalc::buildNetworks(*set, 1, &cutoff)));
  } catch (const DeadlinePassed&) {
    return false;
  }
  // Variables with the same set receive the same shared, read-only list; constants have none.
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    if (quantities[q].variable) quantities[q].networks = built[setOf[q]];
  }
  return true;
}

// The rejection a difference amplifier's resistors guarantee: its least differential gain over the
// largest common-mode gain their tolerances allow, in dB; infinite for an exact match.
solve::DerivedColumn commonModeRejection() {
  // Counts on the template's gain being the first target and its common-mode formula the first one
  // shown without a target. A least gain of 10 with a common-mode gain between -0.002 and 0.001
  // gives 10 / 0.002 = 5000, which is about 74 dB.
  return {"cmrr_db", "CMRR", solve::SolveUnit{true, {}, true}, [](const solve::SolveResult& result) {
            const solve::TargetOutcome& gain = result.targets.front();
            const solve::TargetOutcome& commonMode = result.shown.front();
            const double largest = std::max(std::fabs(commonMode.min), std::fabs(commonMode.max));
            return 20 * std::log10(gain.min / largest);
          }};
}

// The option texts as the command line gives them. runSolve binds the options to these fields, and
// parseRequest then merges a template's expansion into them, so that templates and typed formulas
// take the same path afterwards.
struct SolveTexts {
  std::vector<std::string> formulas;
  std::optional<std::string> templateName;
  // Has an entry for each template option, empty when the option was not given. The command line
  // is given references to the entries, which std::map keeps valid while further ones are added.
  std::map<std::string, std::optional<std::string>> templateOptions;
  std::vector<std::string> variables;
  std::vector<std::string> constants;
  std::vector<std::string> targets;
  std::vector<std::string> bounds;
  std::vector<std::string> units;
  std::optional<std::string> accuracy;
  SharedTexts shared;
};

// What parseRequest builds up. The entries of targetTexts and targetWrittenUnits belong to
// request.targets by index, and those of boundWrittenUnits to request.bounds, so anything that
// adds a target or bound must add to each of them.
struct ParsedRequest {
  solve::SolveRequest request;
  solve::SolveReport report;
  OutputOptions output;
  // Kept because a value can be read in its proper unit only after the units are inferred; the
  // report also echoes it.
  std::vector<std::string> targetTexts;  // each target's value as written
  // The units written on the targets' values and the bounds' limits.
  std::vector<std::optional<solve::SolveUnit>> targetWrittenUnits;
  std::vector<std::optional<solve::SolveUnit>> boundWrittenUnits;
  bool networksBuilt = false;  // false when the time limit came first
};

// Reads one bound and appends it to the request, its written unit and its report column together.
// `number` counts from 1 and serves only to name the bound in messages.
void addBound(ParsedRequest& parsed, const std::string& text, std::size_t number) {
  const std::string context = fmt::format("bound {}", number);
  // "<=" is looked for first, and ">=" only if it is absent. Both operators are two characters
  // long, which the substr for the limit relies on.
  std::size_t at = text.find("<=");
  const bool atMost = at != std::string::npos;
  if (!atMost) at = text.find(">=");
  if (at == std::string::npos)
    throw UsageError{context + ": \"" + text + "\" is not EXPRESSION <= VALUE or >= VALUE"};
  solve::Bound bound;
  bound.text = text;
  bound.atMost = atMost;
  bound.node = solve::addExpression(parsed.request.expressions, text.substr(0, at), context, 0);
  std::string limit = text.substr(at + 2);
  // Trims spaces on both sides. For a limit of spaces alone the first erase empties the text; the
  // second search then finds nothing, and npos + 1 wraps to 0, so that erase is harmless.
  limit.erase(0, limit.find_first_not_of(' '));
  limit.erase(limit.find_last_not_of(' ') + 1);
  bound.limit = readAnyNumber(context, limit);
  parsed.boundWrittenUnits.push_back(writtenUnitOf(context, {limit}));
  parsed.request.bounds.push_back(bound);
  parsed.report.columns.bounds.push_back(text);
}

// A target without an accuracy of its own or from --accuracy gets its accuracy once the parts are
// known (a negative one until then).
void addTarget(ParsedRequest& parsed, const std::string& text, std::optional<double> defaultAccuracy) {
  const auto [name, rest] = splitAssignment("--target", text);
  const solve::Expressions& expressions = parsed.request.expressions;
  // The formulas must have been added already, since a target is stored by its formula's index. A
  // negative index means that no formula has this name.
  const int formula = expressions.formulaIndex(name);
  if (formula < 0) throw UsageError{"--target " + name + ": no formula is called " + name};
  // A formula takes one target. A template's own targets are in the list as well, so a --target
  // for a formula the template already targets is refused here too.
  for (const solve::Target& other : parsed.request.targets) {
    if (other.formula == formula) throw UsageError{"--target " + name + ": given twice"};
  }
  // For "fc=1kHz~2%" the value text is "1kHz" and the accuracy 0.02. Without a '~' the position is
  // npos, and substr takes all of the rest.
  const std::size_t tilde = rest.find('~');
  solve::Target target;
  target.formula = formula;
  const std::string valueText = rest.substr(0, tilde);
  // A first reading without regard to the formula's unit, which is not known yet; assignUnits
  // reads the text again once it is.
  target.value = readAnyNumber("--target " + name, valueText);
  if (target.value == 0)
    throw UsageError{"--target " + name + ": a relative accuracy needs a value other than 0"};
  // The -1 can stand for "not given" because an accuracy below 0 is refused both here and for
  // --accuracy.
  target.accuracy = defaultAccuracy.value_or(-1);
  if (tilde != std::string::npos) {
    target.accuracy = readQuantity("--target " + name, rest.substr(tilde + 1), Unit::fraction);
    if (!(target.accuracy >= 0)) throw UsageError{"--target " + name + ": the accuracy is below 0"};
  }
  parsed.request.targets.push_back(target);
  parsed.report.columns.targets.push_back(name);
  parsed.targetWrittenUnits.push_back(writtenUnitOf("--target " + name, {valueText}));
  parsed.targetTexts.push_back(valueText);
}

// The default accuracy: twice the largest tolerance of the variables' parts, which a formula of a
// few parts in ratios usually meets at worst case (1 + R2/R1 with 1 % parts: 1.8 %).
double defaultAccuracy(const solve::SolveRequest& request) {
  // Constants do not count, only variables, whose parts must be resolved by now. With 1 %
  // resistors and 5 % capacitors the accuracy is 10 %; with exact parts it is 0.
  double largest = 0;
  for (const Quantity& q : request.quantities) {
    if (q.variable) largest = std::max(largest, q.parts.tolerance);
  }
  return 2 * largest;
}

// --unit NAME=UNIT: the units that cannot be told, by formula or constant name.
std::map<std::string, solve::SolveUnit> readDeclaredUnits(
    const std::vector<std::string>& texts, const solve::SolveRequest& request,
    const std::map<std::string, GivenConstant>& constants) {
  std::map<std::string, solve::SolveUnit> declared;
  for (const std::string& text : texts) {
    const auto [name, unitName] = splitAssignment("--unit", text);
    const std::string option = "--unit " + name;
    const std::optional<solve::SolveUnit> unit = solve::readUnitName(unitName);
    if (!unit) {
      throw UsageError{option + ": \"" + unitName +
                       "\" is not a unit: V, A, Ω (or ohm), F, Hz, s, W, dB, or 1 for a plain number"};
    }
    if (declared.contains(name)) throw UsageError{option + ": given twice"};
    // A constant whose value already names a unit may have it repeated by --unit but not
    // contradicted.
    if (const auto constant = constants.find(name); constant != constants.end()) {
      const std::optional<solve::SolveUnit>& written = constant->second.writtenUnit;
      if (written && *written != *unit)
        throw UsageError{fmt::format("{}: --const {} is {}", option, name, solve::unitNounText(*written))};
    } else if (request.expressions.formulaIndex(name) < 0) {
      // A name that is neither constant nor formula but is used in the expressions must be a part:
      // parseRequest has by now refused other names that do not start with R or C. Its unit
      // follows from its kind, so --unit has nothing to add.
      const bool used =
          std::find(request.expressions.quantityNames.begin(), request.expressions.quantityNames.end(),
                    name) != request.expressions.quantityNames.end();
      throw UsageError{used ? option + ": " + name + " is a part, in " + (name.starts_with("R") ? "Ω" : "F")
                            : option + ": no formula or --const is called " + name};
    }
    declared[name] = *unit;
  }
  return declared;
}

// The unit `given` by `givenText` for `subject`, which must agree with the one the formulas give
// where they tell one: "--target fc: \"2V\" is a voltage (V), but fc = 1/(2*pi*R*C) is a frequency (Hz)".
solve::SolveUnit agreed(const solve::SolveUnit& inferred, const std::optional<solve::SolveUnit>& given,
                        const std::string& option, const std::string& givenText, const std::string& subject) {
  // The given unit decides only where the formulas leave the unit unknown; where they tell one,
  // the two must be equal.
  if (!given) return inferred;
  if (inferred.known && *given != inferred) {
    throw UsageError{fmt::format("{}: {} is {}, but {} is {}", option, givenText, solve::unitNounText(*given),
                                 subject, solve::unitNounText(inferred))};
  }
  return *given;
}

// assignUnits - every column's unit and each quantity's (by index), from the units the parts,
// written values and --unit give and what the formulas make of them; re-reads each target's value
// in its formula's unit so that a prefix alone ("10m") takes it. A UsageError where they disagree.
std::vector<solve::SolveUnit> assignUnits(ParsedRequest& parsed, const std::vector<std::string>& unitTexts,
                                          const std::map<std::string, GivenConstant>& constants) {
  // Works in three passes: gather what is known of quantities and expressions, infer the rest,
  // then check each written unit against the result. It needs the quantities complete and in the
  // order of the expressions' names.
  solve::SolveRequest& request = parsed.request;
  const solve::Expressions& expressions = request.expressions;
  const std::map<std::string, solve::SolveUnit> declared = readDeclaredUnits(unitTexts, request, constants);
  // One entry for each quantity, in the same order; an empty entry leaves the unit to be inferred.
  std::vector<std::optional<solve::SolveUnit>> given;
  for (const Quantity& q : request.quantities) {
    if (q.variable) {
      // The inner unitOf turns the kind of part into the model's unit, the outer one turns that
      // into a unit the solver can compute with.
      given.push_back(solve::unitOf(unitOf(q.parts.kind)));
    } else if (const auto d = declared.find(q.name); d != declared.end()) {
      given.push_back(d->second);
    } else {
      // The lookup cannot fail: parseRequest takes each quantity that is not a variable from this
      // same map.
      given.push_back(constants.at(q.name).writtenUnit);
    }
  }
  // Units that whole expressions must have: formulas named by --unit, formulas whose target was
  // written with a unit, and bounds whose limit was. They can settle a constant's unit, such as a
  // current written only on the target.
  std::vector<solve::UnitRequirement> required;
  for (const auto& [name, unit] : declared) {
    // A declared name that is not a formula is a constant and has already been entered in `given`.
    if (const int f = expressions.formulaIndex(name); f >= 0)
      required.push_back({expressions.formulas[static_cast<std::size_t>(f)].root, unit});
  }
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    if (const auto& written = parsed.targetWrittenUnits[t])
      required.push_back(
          {expressions.formulas[static_cast<std::size_t>(request.targets[t].formula)].root, *written});
  }
  for (std::size_t b = 0; b < request.bounds.size(); ++b) {
    if (const auto& written = parsed.boundWrittenUnits[b])
      required.push_back({request.bounds[b].node, *written});
  }
  const solve::InferredUnits inferred = solve::inferUnits(expressions, given, required);
  const auto nodeUnit = [&](int node) { return inferred.nodes[static_cast<std::size_t>(node)]; };
  std::vector<solve::SolveUnit> formulaUnits;
  for (const solve::Formula& formula : expressions.formulas) {
    const auto d = declared.find(formula.name);
    if (d == declared.end()) {
      formulaUnits.push_back(nodeUnit(formula.root));
      continue;
    }
    // A plain number has no symbol, so the message shows the "1" that --unit takes for it.
    const std::string symbol = solve::unitText(d->second);
    formulaUnits.push_back(agreed(nodeUnit(formula.root), d->second, "--unit " + formula.name,
                                  fmt::format("\"{}\"", symbol.empty() ? "1" : symbol), formula.text));
  }
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    // The checked unit decides how the target's text is finally read. Where the unit has no
    // counterpart in the model, the value from addTarget stands.
    solve::Target& target = request.targets[t];
    const std::string& name = parsed.report.columns.targets[t];
    const std::string option = "--target " + name;
    const solve::SolveUnit unit =
        agreed(formulaUnits[static_cast<std::size_t>(target.formula)], parsed.targetWrittenUnits[t], option,
               fmt::format("\"{}\"", parsed.targetTexts[t]),
               expressions.formulas[static_cast<std::size_t>(target.formula)].text);
    // In its unit, a text refused there says why ("1M" is no current).
    if (const std::optional<Unit> named = solve::modelUnit(unit))
      target.value = readQuantity(option, parsed.targetTexts[t], *named);
    parsed.report.columns.targetUnits.push_back(unit);
  }
  for (std::size_t b = 0; b < request.bounds.size(); ++b) {
    // A bound has no formula name, so messages use its number, counted from 1 as in addBound, and
    // the text of its expression.
    const int node = request.bounds[b].node;
    parsed.report.columns.boundUnits.push_back(agreed(nodeUnit(node), parsed.boundWrittenUnits[b],
                                                      fmt::format("bound {}", b + 1), "its limit",
                                                      expressions.writtenText(node)));
  }
  for (const int f : request.shown)
    parsed.report.columns.shownUnits.push_back(formulaUnits[static_cast<std::size_t>(f)]);
  // In the order of request.quantities, so that the caller can label constants and variables by
  // index.
  return inferred.quantities;
}

// parseRequest - the request of `texts`, its networks built by the time limit counted from `start`.
ParsedRequest parseRequest(SolveTexts& texts, Deadline::Clock::time_point start) {
  // Changes `texts` when a template is given, so it is meant to be called once for a set of texts.
  ParsedRequest parsed;
  solve::SolveRequest& request = parsed.request;
  if (texts.templateName) {
    if (!texts.formulas.empty()) throw UsageError{"--template: cannot go with formulas"};
    std::map<std::string, std::string> options;
    // Passes on only the options that were given, so expandTemplate can tell a missing option from
    // one with a value.
    for (const auto& [option, text] : texts.templateOptions) {
      if (text) options[option] = *text;
    }
    const solve::TemplateTexts expanded = solve::expandTemplate(*texts.templateName, options);
    if (expanded.commonModeRejection) parsed.report.columns.derived.push_back(commonModeRejection());
    texts.formulas = expanded.formulas;
    // The template's targets go before the user's, because commonModeRejection reads the gain from
    // the first target.
    texts.targets.insert(texts.targets.begin(), expanded.targets.begin(), expanded.targets.end());
    texts.constants.insert(texts.constants.begin(), expanded.constants.begin(), expanded.constants.end());
    // The template's bounds go after the user's, so "bound 1" in a message is still the first one
    // the user wrote.
    texts.bounds.insert(texts.bounds.end(), expanded.bounds.begin(), expanded.bounds.end());
    texts.units.insert(texts.units.begin(), expanded.units.begin(), expanded.units.end());
  } else {
    // The map has entries for options that were not given as well, so it is the text and not the
    // key that shows a misplaced option.
    for (const auto& [option, text] : texts.templateOptions) {
      if (text) throw UsageError{"--" + option + ": only a --template takes it"};
    }
  }
  if (texts.formulas.empty()) throw UsageError{"solve: a formula or a --template is required"};
  // Added in the order given, since a formula may use only the names of earlier ones. Targets and
  // bounds follow below because they refer to these expressions.
  for (const std::string& text : texts.formulas) solve::addFormulas(request.expressions, text);
  std::vector<std::string> formulaTexts;
  for (const solve::Formula& formula : request.expressions.formulas) formulaTexts.push_back(formula.text);
  parsed.report.requirements.push_back(fmt::format("{}", fmt::join(formulaTexts, "; ")));

  const std::optional<double> accuracy =
      texts.accuracy ? std::optional(readQuantity("--accuracy", *texts.accuracy, Unit::fraction))
                     : std::nullopt;
  if (accuracy && !(*accuracy >= 0)) throw UsageError{"--accuracy: \"" + *texts.accuracy + "\" is below 0"};
  if (texts.targets.empty()) throw UsageError{"solve: at least one --target NAME=VALUE is required"};
  for (const std::string& text : texts.targets) addTarget(parsed, text, accuracy);
  for (std::size_t b = 0; b < texts.bounds.size(); ++b) addBound(parsed, texts.bounds[b], b + 1);
  // A formula without a target is still computed and listed, as an intermediate result. Its index
  // and its column name are added together.
  for (std::size_t f = 0; f < request.expressions.formulas.size(); ++f) {
    const bool targeted =
        std::any_of(request.targets.begin(), request.targets.end(),
                    [&](const solve::Target& t) { return t.formula == static_cast<int>(f); });
    if (!targeted) {
      request.shown.push_back(static_cast<int>(f));
      parsed.report.columns.shown.push_back(request.expressions.formulas[f].name);
    }
  }

  std::map<std::string, GivenConstant> constants;
  for (const std::string& text : texts.constants) {
    GivenConstant constant = readConstant(text);
    // Copied out before the constant is moved into the map, which would leave its name
    // unspecified.
    const std::string name = constant.quantity.name;
    if (constants.contains(name)) throw UsageError{"--const " + name + ": given twice"};
    constants[name] = std::move(constant);
  }
  std::map<std::string, std::string> variableOptionTexts;
  for (const std::string& text : texts.variables) {
    // The earlier of the two characters decides the form: "R1=4k7" is one fixed part, and
    // "R1:series=E24" is a list of options although it also holds an '='.
    const std::size_t at = text.find_first_of(":=");
    if (at == std::string::npos || at == 0)
      throw UsageError{"--var: \"" + text + "\" is not NAME=VALUE or NAME:KEY=VALUE,..."};
    const std::string name = text.substr(0, at);
    if (variableOptionTexts.contains(name)) throw UsageError{"--var " + name + ": given twice"};
    // The separator stays as the first character of the stored text and later tells the two forms
    // apart.
    variableOptionTexts[name] = text.substr(at);
  }

  const PartsOptions resistors = readPartsOptions(texts.shared.resistors, "", ComponentKind::resistor);
  const PartsOptions capacitors = readPartsOptions(texts.shared.capacitors, "cap-", ComponentKind::capacitor);
  std::map<std::string, std::vector<std::string>> namesByParts;  // for the echo: "R1, R2" per parts set
  // The map sorts by description, so the order of first appearance is kept separately for the
  // echo.
  std::vector<std::string> partsOrder;
  // Adds one quantity for each name, in the order of the names, so that an index means the same in
  // both lists; assignUnits depends on this.
  for (const std::string& name : request.expressions.quantityNames) {
    // A name that is both a quantity and a formula was read before its formula existed: in "G = 1
    // + k; k = 2" the first formula takes k for a quantity.
    if (request.expressions.formulaIndex(name) >= 0) {
      throw UsageError{"formula " + name + " is used before its own formula; give the formulas in order"};
    }
    // Constants are looked up before the first letter is considered, so --const R1=4k7 makes R1 a
    // fixed quantity and not a part to search for.
    if (const auto constant = constants.find(name); constant != constants.end()) {
      if (variableOptionTexts.contains(name))
        throw UsageError{"--var " + name + ": cannot go with --const " + name};
      request.quantities.push_back(constant->second.quantity);
      continue;
    }
    const bool resistor = name.starts_with("R");
    if (!resistor && !name.starts_with("C")) {
      throw UsageError{name +
                       " is used but never given: names starting with R are resistors and with C "
                       "capacitors; give any other with --const " +
                       name + "=VALUE"};
    }
    const ComponentKind kind = resistor ? ComponentKind::resistor : ComponentKind::capacitor;
    // A copy, so that one variable's own options do not reach the others.
    PartsOptions options = resistor ? resistors : capacitors;
    std::string prefix = resistor ? "--" : "--cap-";
    if (const auto given = variableOptionTexts.find(name); given != variableOptionTexts.end()) {
      PartsOptions own;
      // The short form stands for a list of one value used as one part: "R1=4k7" gives the values
      // {4700} and at most 1 part. Only these two fields are set before overlay lays them over the
      // shared options.
      if (given->second.front() == '=') {
        own.values =
            std::vector<double>{readQuantity("--var " + name, given->second.substr(1), unitOf(kind))};
        own.maxParts = 1;
      } else {
        own = readVariableOptions(name, given->second.substr(1), kind);
      }
      options = overlay(options, own);
      // From here on messages about the parts name the variable's own option and no longer the
      // shared one.
      prefix = "--var " + name + ":";
    }
    Quantity variable;
    variable.name = name;
    variable.variable = true;
    variable.parts = resolveParts(options, kind, prefix);
    request.quantities.push_back(std::move(variable));
  }
  // A leftover name is most likely a typing error, such as --var R3 where the formulas use R1 and
  // R2; ignoring it would silently search other parts than the user meant.
  for (const auto& [name, optionText] : variableOptionTexts) {
    if (std::find(request.expressions.quantityNames.begin(), request.expressions.quantityNames.end(), name) ==
        request.expressions.quantityNames.end())
      throw UsageError{"--var " + name + ": no formula uses " + name};
  }
  for (const auto& [name, constant] : constants) {
    if (std::find(request.expressions.quantityNames.begin(), request.expressions.quantityNames.end(), name) ==
        request.expressions.quantityNames.end())
      throw UsageError{"--const " + name + ": no formula uses " + name};
  }
  const std::vector<solve::SolveUnit> quantityUnits = assignUnits(parsed, texts.units, constants);
  for (std::size_t q = 0; q < request.quantities.size(); ++q) {
    const Quantity& constant = request.quantities[q];
    if (constant.variable) continue;
    const std::string symbol = solve::unitText(quantityUnits[q]);
    // An exact constant is echoed as one value, one with a range by both limits, as in "constant
    // Vs = 4.5..5.5 V".
    parsed.report.requirements.push_back(
        constant.min == constant.max
            ? fmt::format("constant {} = {}{}{}", constant.name, formatNumber(constant.nominal),
                          symbol.empty() ? "" : " ", symbol)
            : fmt::format("constant {} = {}..{}{}{}", constant.name, formatNumber(constant.min),
                          formatNumber(constant.max), symbol.empty() ? "" : " ", symbol));
  }
  // Before the networks are built, which is most of the search.
  parsed.output = readOutputOptions(texts.shared);
  // Needs the time limit read just above. When time runs out the function still goes on, so that
  // the report can echo the full request.
  parsed.networksBuilt = buildNetworks(request.quantities, deadlineAfter(start, parsed.output.timeLimit));
  // Variables with the same description share one line of the echo, such as "R1, R2: ...".
  for (const std::size_t q : solve::variableOrder(request)) {
    const std::string description = describeParts(request.quantities[q].parts);
    if (!namesByParts.contains(description)) partsOrder.push_back(description);
    namesByParts[description].push_back(request.quantities[q].name);
  }
  for (const std::string& description : partsOrder) {
    parsed.report.requirements.push_back(
        fmt::format("{}: {}", fmt::join(namesByParts[description], ", "), description));
  }
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    solve::Target& target = request.targets[t];
    // Defaults are filled in only now because they need the resolved tolerances, and before the
    // JSON below, which records the accuracy actually used.
    const bool defaulted = target.accuracy < 0;
    if (defaulted) target.accuracy = defaultAccuracy(request);
    parsed.report.requirements.push_back(
        fmt::format("target {} = {} within ±{} at worst case{}", parsed.report.columns.targets[t],
                    textWithUnit(parsed.targetTexts[t], parsed.report.columns.targetUnits[t]),
                    formatPercent(target.accuracy, false),
                    defaulted ? " (twice the largest tolerance; set --accuracy)" : ""));
  }
  for (const solve::Bound& bound : request.bounds)
    parsed.report.requirements.push_back("bound " + bound.text + " at worst case");
  request.prefer = readPrefer(texts.shared, InheritedOptions{});

  // An array, because a later formula may use an earlier one and the order must survive; the
  // variables, constants and targets are objects keyed by name.
  nlohmann::json formulas = nlohmann::json::array();
  for (const solve::Formula& formula : request.expressions.formulas) {
    formulas.push_back({{"name", formula.name}, {"formula", formula.text}});
  }
  nlohmann::json variables = nlohmann::json::object();
  nlohmann::json constantsJson = nlohmann::json::object();
  for (std::size_t i = 0; i < request.quantities.size(); ++i) {
    const Quantity& q = request.quantities[i];
    if (q.variable) {
      variables[q.name] = partsJson(q.parts);
      // Added to what partsJson gives, since a reader of the JSON could otherwise tell the kind
      // only from the name.
      variables[q.name]["kind"] = q.parts.kind == ComponentKind::resistor ? "resistor" : "capacitor";
    } else {
      constantsJson[q.name] = {{"nominal", q.nominal},
                               {"min", q.min},
                               {"max", q.max},
                               {"unit", solve::unitJson(quantityUnits[i])}};
    }
  }
  nlohmann::json targets = nlohmann::json::object();
  for (std::size_t t = 0; t < request.targets.size(); ++t) {
    const solve::Target& target = request.targets[t];
    const solve::SolveUnit& unit = parsed.report.columns.targetUnits[t];
    targets[request.expressions.formulas[static_cast<std::size_t>(target.formula)].name] = {
        {"value", target.value}, {"accuracy", target.accuracy}, {"unit", solve::unitJson(unit)}};
  }
  parsed.report.request = {{"formulas", formulas},
                           {"variables", variables},
                           {"constants", constantsJson},
                           {"targets", targets},
                           {"bounds", parsed.report.columns.bounds},
                           {"prefer", request.prefer.values},
                           {"top", parsed.output.top}};
  // The name and the unit are added in one step so that the columns stay matched. The echo of the
  // parts follows the same order.
  for (const std::size_t q : solve::variableOrder(request)) {
    parsed.report.columns.variables.push_back(request.quantities[q].name);
    parsed.report.columns.variableUnits.push_back(quantityUnits[q]);
  }
  return parsed;
}

// Why nothing is listed: the time ran out, or the best worst-case error the parts reach, or that
// none comes within kWidestReachable (or, with bounds, meets them that near).
std::string shortfall(const solve::SolveRequest& request, const solve::SolveOutcome& outcome,
                      double timeLimit) {
  // The time limit is tested first: a search that was cut short cannot say what the parts could
  // have reached.
  if (outcome.timeLimitReached) return cutShortfall(timeLimit, "combination that passes");
  if (outcome.bestReachable)
    return "The best worst-case error with these parts is " + formatPercent(*outcome.bestReachable, false) +
           ".";
  const std::string widest = formatPercent(solve::kWidestReachable, false);
  return request.bounds.empty()
             ? "No combination of these parts comes within a worst-case error of " + widest + "."
             : "No combination of these parts meets the bounds with a worst-case error within " + widest +
                   ".";
}

}  // namespace

// Returns 0 when something is listed, also after a cut search, and for the template list; returns
// 1 when no combination is found. The report goes out in either case, and the notes about it go to
// `err`.
int runSolve(const std::vector<std::string>& arguments, std::istream& /*in: solve reads none*/,
             std::ostream& out, std::ostream& err) {
  // The limit bounds the whole run, so its clock starts before the arguments are read.
  const auto start = Deadline::Clock::now();
  CommandLine commandLine{
      "solve",
      "Standard parts for any formula of a few resistors and capacitors, every target held at\n"
      "worst case over the tolerances; exhaustive, best first."};
  commandLine.footer(std::string(kLanguageHelp) + "\n" + solve::templateList());
  // Declared before the options and filled by parse, so it must live until then; nothing in it is
  // meaningful earlier.
  SolveTexts texts;
  commandLine.positionals("FORMULA", texts.formulas, "NAME = EXPRESSION, such as 'G = 1 + R2/R1'", "TEXT");
  commandLine.option("--template", texts.templateName,
                     "a named circuit instead of formulas; 'list' shows them", "NAME|list");
  const std::map<std::string, std::string> templateHelp = {
      {"gain", "the gain (noninverting, inverting, difference)"},
      {"cmrr-min", "the least common-mode rejection in dB (difference)"},
      {"corner", "the corner frequency (lowpass, highpass)"},
      {"supply", "the supply voltage (led, window)"},
      {"vf", "the LED's forward voltage (led)"},
      {"current", "the LED current (led)"},
      {"vlow", "the lower threshold (window)"},
      {"vhigh", "the upper threshold (window)"},
      {"attenuation", "the attenuation in dB (pad-pi, pad-t)"},
      {"impedance", "the impedance on both sides (pad-pi, pad-t)"}};
  // Each name from templateOptionNames needs an entry in templateHelp. A new option without one
  // makes at() throw on every run of the command, even without a template.
  for (const std::string& option : solve::templateOptionNames()) {
    commandLine.option("--" + option, texts.templateOptions[option], templateHelp.at(option), "VALUE");
  }
  commandLine.repeated("--target", texts.targets,
                       "a formula's wanted value, ACCURACY as --accuracy; repeatable",
                       "NAME=VALUE[~ACCURACY]");
  commandLine.repeated(
      "--var", texts.variables,
      "a variable's own parts (KEY: series range values parts tolerance) or one fixed part; repeatable",
      "NAME:KEY=VALUE,...|NAME=VALUE");
  commandLine.repeated("--const", texts.constants,
                       "a fixed quantity with the range the worst case takes; repeatable",
                       "NAME=VALUE[±TOL]|NAME=MIN..MAX");
  commandLine.repeated("--bound", texts.bounds, "a further limit, held at worst case; repeatable",
                       "'EXPR <= VALUE'|'EXPR >= VALUE'");
  commandLine.repeated("--unit", texts.units,
                       "the unit of a formula or constant that the formulas cannot tell (V A Ω F Hz s W dB "
                       "1); repeatable",
                       "NAME=UNIT");
  commandLine.option(
      "--accuracy", texts.accuracy,
      "each target's worst-case window without its own ~ACCURACY (default: twice the largest part "
      "tolerance)",
      "PCT");
  addSharedOptions(commandLine, texts.shared, true);
  commandLine.parse(arguments);
  // Answered before parseRequest, which would take "list" for the name of a circuit. An option
  // that was not given compares unequal.
  if (texts.templateName == "list") {
    out << solve::templateList();
    return 0;
  }

  ParsedRequest parsed = parseRequest(texts, start);
  const double timeLimit = parsed.output.timeLimit;
  solve::SolveOutcome outcome;
  if (parsed.networksBuilt) {
    // Counted from the same start as the building of the networks: with a limit of 10 s and 4 s
    // spent so far, 6 s are left for the search.
    outcome = solve::searchSolve(parsed.request, parsed.output.top, deadlineAfter(start, timeLimit));
  } else {
    // Marks the skipped search as cut, so that the message speaks of the time and does not claim
    // that nothing fits.
    outcome.timeLimitReached = true;
  }
  // A search the time limit kept from starting has no method to tell.
  if (!outcome.method.empty()) parsed.report.requirements.push_back("search: " + outcome.method);
  // The results are moved out, so the code below asks the report and not `outcome` whether there
  // are any; shortfall reads only the other fields.
  parsed.report.results = std::move(outcome.results);
  parsed.report.timeLimitReached = outcome.timeLimitReached;
  parsed.report.timeLimit = timeLimit;
  if (parsed.report.results.empty()) parsed.report.shortfall = shortfall(parsed.request, outcome, timeLimit);
  writeReport(solve::renderSolveReport(parsed.report, parsed.output.format), parsed.output, out);
  if (parsed.report.results.empty()) {
    // A cut search has not shown that nothing meets the requirements, so that phrase is left out
    // for it.
    err << "compcalc: " << (outcome.timeLimitReached ? "" : "nothing meets the requirements. ")
        << parsed.report.shortfall << "\n";
    return 1;
  }
  // Something was found but the search did not finish, so better combinations may exist; the
  // notice goes to `err` and the status stays 0.
  if (outcome.timeLimitReached) err << cutNotice(timeLimit);
  return 0;
}

}  // namespace compcalc
