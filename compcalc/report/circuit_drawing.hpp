// Small text drawings of a result's circuit, so that no one wonders which network goes where.
#pragma once

#include <string>

#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// dividerDrawing - input, upper network, the output node, lower network, ground; `inputLabel` is
// "Vin 12 V" or "in".
std::string dividerDrawing(const Result& result, const std::string& inputLabel,
                           const std::string& outputLabel);

// regulatorDrawing - the output, R1 (the upper network) to the regulator's pin, R2 (the lower one)
// to ground, each line naming the nodes its resistor joins ("R2 (lower): ADJ to GND"), then the
// nodes the regulator holds Vref between and where the pin's current `adjustCurrent` (when not 0)
// enters or leaves the tap, as the datasheets of `kind` draw and name them.
std::string regulatorDrawing(const Result& result, RegulatorKind kind, double vref, double adjustCurrent);

// steeredDrawing - R1 charges C through one diode, R0 discharges it through the other.
std::string steeredDrawing(const Result& result);

// astableDrawing - the 555: VCC, RA, the discharge pin, RB, threshold and trigger on C, ground.
std::string astableDrawing(const Result& result);

// valueDrawing - the network between its two terminals.
std::string valueDrawing(const Result& result);

}  // namespace compcalc
