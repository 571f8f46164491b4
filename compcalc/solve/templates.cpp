/*
 * Holds the table of ready-made circuits and turns a choice of one, with its options, into
 * formula, target, constant, bound and unit texts. expandTemplate checks the options against the
 * chosen entry and then branches on the template's name, so a template is described in two places:
 * its entry in the table and the texts built in its branch. The names before "=" in those texts
 * must be the ones its formulas use.
 */
#include "compcalc/solve/templates.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/solve/units.hpp"

namespace compcalc::solve {

namespace {

// Rs || Z is the output shunt beside the load. With Z = 50, Rs = 96.25 and Rp = 71.15 it is 32.9,
// so A = 20*log(104.06/32.9) = 10 dB and Zin = 96.25 || 104.06 = 50.
constexpr const char* kPiPad = "Zin = Rs || (Rp + (Rs || Z)); A = 20*log((Rp + (Rs || Z))/(Rs || Z))";
// The loss is the product of two dividers: the input arm against the shunt with all behind it,
// then the output arm against Z.
constexpr const char* kTPad =
    "Zin = Ra + (Rb || (Ra + Z)); A = 20*log((Ra + (Rb || (Ra + Z)))/(Rb || (Ra + Z)) * (Ra + Z)/Z)";
// The differential gain with the resistors as they are, and the common-mode gain their mismatch
// leaves (0 when R4/R3 = R2/R1).
constexpr const char* kDifference =
    "G = (R2/R1 + R4/(R3 + R4)*(1 + R2/R1))/2; Acm = R4/(R3 + R4)*(1 + R2/R1) - R2/R1";

// "10dB" or "10" for an attenuation.
std::string decibels(const std::string& text) {
  return text.ends_with("dB") ? text.substr(0, text.size() - 2) : text;
}

// The unit each option's value is in, where it has one.
std::optional<Unit> optionUnit(const std::string& option) {
  if (option == "supply" || option == "vf" || option == "vlow" || option == "vhigh") return Unit::volt;
  if (option == "current") return Unit::ampere;
  if (option == "corner") return Unit::hertz;
  if (option == "impedance") return Unit::ohm;
  // The remaining options, such as gain and attenuation, give nothing and so skip the unit check
  // in expandTemplate.
  return std::nullopt;
}

}  // namespace

const std::vector<Template>& templates() {
  // An optional option stands in both lists: the first decides what is accepted, the second only
  // waives the need for it. The table is built once, on the first call, and references into it
  // stay valid.
  static const std::vector<Template> all = {
      {"noninverting",
       "a non-inverting amplifier's gain (R2 feedback, R1 to ground)",
       "G = 1 + R2/R1",
       {"gain"},
       {}},
      {"inverting",
       "an inverting amplifier's gain magnitude (R1 input, R2 feedback)",
       "G = R2/R1",
       {"gain"},
       {}},
      {"difference",
       "a difference amplifier (R1 input, R2 feedback; R3 input, R4 to ground) with its common-mode gain",
       kDifference,
       {"gain", "cmrr-min"},
       {"cmrr-min"}},
      {"lowpass", "an RC low-pass corner frequency", "fc = 1/(2*pi*R*C)", {"corner"}, {}},
      {"highpass", "an RC high-pass corner frequency", "fc = 1/(2*pi*R*C)", {"corner"}, {}},
      {"led",
       "an LED's series resistor from a supply, with its power",
       "I = (Vs - Vf)/R; P = (Vs - Vf)^2/R",
       {"supply", "vf", "current"},
       {}},
      {"window",
       "a window comparator's threshold ladder (R1 top, R2 middle, R3 bottom)",
       "Vhigh = Vs*(R2 + R3)/(R1 + R2 + R3); Vlow = Vs*R3/(R1 + R2 + R3)",
       {"supply", "vlow", "vhigh"},
       {}},
      {"pad-pi",
       "a pi attenuator (shunts Rs, series Rp) between impedances Z",
       kPiPad,
       {"attenuation", "impedance"},
       {}},
      {"pad-t",
       "a T attenuator (series arms Ra, shunt Rb) between impedances Z",
       kTPad,
       {"attenuation", "impedance"},
       {}},
  };
  return all;
}

const std::vector<std::string>& templateOptionNames() {
  // Kept by hand beside the table: an option added to a template must be added here too.
  static const std::vector<std::string> names = {"gain",    "cmrr-min", "corner", "supply",      "vf",
                                                 "current", "vlow",     "vhigh",  "attenuation", "impedance"};
  return names;
}

TemplateTexts expandTemplate(const std::string& name, const std::map<std::string, std::string>& options) {
  const auto found =
      std::find_if(templates().begin(), templates().end(), [&](const Template& t) { return t.name == name; });
  if (found == templates().end())
    throw UsageError{"--template: \"" + name + "\" is not a template; see --template list"};
  const Template& chosen = *found;
  for (const auto& [option, text] : options) {
    if (std::find(chosen.options.begin(), chosen.options.end(), option) == chosen.options.end()) {
      throw UsageError{"--" + option + ": the " + name + " template does not take it"};
    }
  }
  for (const std::string& option : chosen.options) {
    const bool isOptional =
        std::find(chosen.optional.begin(), chosen.optional.end(), option) != chosen.optional.end();
    if (!isOptional && !options.contains(option))
      throw UsageError{"--" + option + " is required by the " + name + " template"};
  }
  for (const auto& [option, text] : options) {
    const std::optional<Unit> unit = optionUnit(option);
    const std::optional<SolveUnit> written = writtenUnit(text);
    // A bare number tells no unit and passes; "5A" for --supply reads as a current, differs from
    // volt and is refused.
    if (unit && written && *written != unitOf(*unit)) {
      throw UsageError{fmt::format("--{}: \"{}\" is {}, not {}", option, text, unitNounText(*written),
                                   unitNounText(unitOf(*unit)))};
    }
  }
  // at() throws std::out_of_range on a missing key; the check above rules that out for required
  // options, and an optional one needs contains() first.
  const auto option = [&](const std::string& key) { return options.at(key); };
  TemplateTexts texts;
  texts.formulas = {chosen.formulas};
  if (name == "noninverting" || name == "inverting") {
    texts.targets = {"G=" + option("gain")};
  } else if (name == "difference") {
    texts.targets = {"G=" + option("gain")};
    texts.commonModeRejection = true;
    if (options.contains("cmrr-min")) {
      // A rejection of X dB at gain G leaves at most G·10^(-X/20) of the common mode.
      const double gain = readQuantity("--gain", option("gain"), Unit::number);
      const double rejection = readQuantity("--cmrr-min", decibels(option("cmrr-min")), Unit::number);
      const std::string limit = fmt::format("{:.6g}", gain * std::pow(10.0, -rejection / 20));
      // Acm can take either sign with the mismatch, so limiting its size takes two bounds: gain 10
      // and 60 dB give 10 * 10^-3, that is Acm <= 0.01 and Acm >= -0.01.
      texts.bounds = {"Acm <= " + limit, "Acm >= -" + limit};
    }
  } else if (name == "lowpass" || name == "highpass") {
    texts.targets = {"fc=" + option("corner")};
  } else if (name == "led") {
    texts.constants = {"Vs=" + option("supply"), "Vf=" + option("vf")};
    texts.targets = {"I=" + option("current")};
    // A bare supply, forward voltage or current says nothing of its unit.
    texts.units = {"Vs=V", "Vf=V", "I=A", "P=W"};
  } else if (name == "window") {
    texts.constants = {"Vs=" + option("supply")};
    texts.targets = {"Vhigh=" + option("vhigh"), "Vlow=" + option("vlow")};
    texts.units = {"Vs=V"};
  } else {
    // Both pads end here, as would a new template without a branch of its own. The impedance
    // serves as the load Z and again as the target for Zin, so the pad presents at its input what
    // it is loaded with.
    texts.constants = {"Z=" + option("impedance")};
    texts.targets = {"A=" + decibels(option("attenuation")), "Zin=" + option("impedance")};
  }
  return texts;
}

std::string templateList() {
  std::string text = "Templates (compcalc solve --template NAME OPTIONS):\n";
  for (const Template& t : templates()) {
    std::vector<std::string> options;
    for (const std::string& option : t.options) {
      const bool isOptional = std::find(t.optional.begin(), t.optional.end(), option) != t.optional.end();
      options.push_back(isOptional ? "[--" + option + "]" : "--" + option);
    }
    // The name field is 13 wide, one more than noninverting, the longest name; the empty fields
    // indent the summary and formulas to the same column.
    text += fmt::format("  {:<13}{}\n  {:<13}{}\n  {:<13}{}\n", t.name, fmt::join(options, " "), "",
                        t.summary, "", t.formulas);
  }
  return text;
}

}  // namespace compcalc::solve
