/*
 * Each function fills a fixed text template with the network texts of one result and returns the
 * finished lines. The order of result.networks decides which network lands where: the divider and
 * regulator drawings read upper then lower, the steered one r1, r0, c, and the astable one ra, rb,
 * c. No state is kept between calls, and the result is only read.
 */
#include "compcalc/report/circuit_drawing.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "compcalc/model/si_format.hpp"

namespace compcalc {

namespace {

// Reads through at(), so a result with fewer networks than a drawing needs throws
// std::out_of_range instead of reading past the end.
const std::string& textOf(const Result& result, std::size_t i) {
  return result.networks.at(i).text;
}

}  // namespace

std::string dividerDrawing(const Result& result, const std::string& inputLabel,
                           const std::string& outputLabel) {
  return fmt::format(
      "  {}\n"
      "   |\n"
      "  [{}]   upper: input to output\n"
      "   |\n"
      "   +---o {}\n"
      "   |\n"
      "  [{}]   lower: output to ground\n"
      "   |\n"
      "  GND\n",
      inputLabel, textOf(result, 0), outputLabel, textOf(result, 1));
}

std::string regulatorDrawing(const Result& result, RegulatorKind kind, double vref, double adjustCurrent) {
  // A buck converter's FB pin senses the output rail; a three-terminal regulator's OUT is its own pin.
  const bool feedback = kind == RegulatorKind::feedback;
  // Any kind other than feedback gets the OUT and ADJ wording, here and in the sentence below.
  const std::string output = feedback ? "Vout" : "OUT";
  const std::string tap = feedback ? "FB" : "ADJ";
  std::string how = feedback ? "The regulator holds FB at Vref " + formatSi(vref, Unit::volt) + " above GND"
                             : "The regulator holds OUT at Vref " + formatSi(vref, Unit::volt) + " above ADJ";
  if (adjustCurrent != 0) {
    how += "; Iadj " + formatSi(adjustCurrent, Unit::ampere) +
           (feedback ? " flows from FB into the pin" : " flows out of the pin into ADJ");
  }
  // The arguments are numbered because the output and the tap appear on several lines.
  return fmt::format(
      "  {0}\n"
      "   |\n"
      "  [{2}]   R1 (upper): {0} to {1}\n"
      "   |\n"
      "   +---o {1}\n"
      "   |\n"
      "  [{3}]   R2 (lower): {1} to GND\n"
      "   |\n"
      "  GND\n"
      "\n"
      "  {4}.\n",
      output, tap, textOf(result, 0), textOf(result, 1), how);
}

std::string steeredDrawing(const Result& result) {
  // Both branches end in one column, where the capacitor hangs.
  const std::string r1 = "[" + textOf(result, 0) + "]";
  const std::string r0 = "[" + textOf(result, 1) + "]";
  // The shorter network is filled up with dashes to this width, so that both diodes and both '+'
  // line up: beside a 12-character text, one of 5 gets 7 dashes.
  const std::size_t width = std::max(r1.size(), r0.size());
  const std::string column(width + 18, ' ');  // under the '+' after "  OUT ---", the network and "---|>|---"
  // The capacitor's '[' and GND start one blank left of the column, so that the '|' lines meet
  // their second character.
  return fmt::format(
      "  OUT ---{:-<{}}---|>|---+   r1: charges C, sets T1\n"
      "  OUT ---{:-<{}}---|<|---+   r0: discharges C, sets T0\n"
      "{}|\n"
      "{}[{}]   c\n"
      "{}|\n"
      "{}GND\n",
      r1, width, r0, width, column, column.substr(0, column.size() - 1), textOf(result, 2), column,
      column.substr(0, column.size() - 1));
}

std::string astableDrawing(const Result& result) {
  return fmt::format(
      "  VCC\n"
      "   |\n"
      "  [{}]   ra: VCC to DIS (pin 7)\n"
      "   |\n"
      "   +---o DIS\n"
      "   |\n"
      "  [{}]   rb: DIS to THR/TRIG (pins 6, 2)\n"
      "   |\n"
      "   +---o THR/TRIG\n"
      "   |\n"
      "  [{}]   c: THR/TRIG to ground\n"
      "   |\n"
      "  GND\n",
      textOf(result, 0), textOf(result, 1), textOf(result, 2));
}

std::string valueDrawing(const Result& result) {
  return fmt::format("  o--[{}]--o\n", textOf(result, 0));
}

}  // namespace compcalc
