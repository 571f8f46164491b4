/*
 * Draws a result as fixed ASCII art by putting its network texts into a template for the circuit.
 * The drawings read result.networks by position, so whoever fills a result must keep the order a
 * drawing expects: upper then lower, r1 then r0 then c, or ra then rb then c. Labels and network
 * texts go in unpadded, so a long one stretches its own line.
 */
#include "circuit_drawing.hpp"

#include <fmt/format.h>

namespace compcalc {

namespace {

// Reads through at(), so a result with fewer networks than the drawing needs throws
// std::out_of_range instead of reading past the end. The reference points into `result`.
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

std::string regulatorDrawing(const Result& result, const std::string& vrefLabel) {
  return fmt::format(
      "  Vout\n"
      "   |\n"
      "  [{}]   upper: output to adjust pin\n"
      "   |\n"
      "   +---o ADJ/FB ({})\n"
      "   |\n"
      "  [{}]   lower: adjust pin to ground\n"
      "   |\n"
      "  GND\n",
      textOf(result, 0), vrefLabel, textOf(result, 1));
}

std::string steeredDrawing(const Result& result) {
  return fmt::format(
      "  out ---+--[{}]--|>|--+   r1: charges C, sets T1\n"
      "         |                +---o C node\n"
      "         +--[{}]--|<|--+   r0: discharges C, sets T0\n"
      "  C node --[{}]-- GND\n",
      textOf(result, 0), textOf(result, 1), textOf(result, 2));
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
