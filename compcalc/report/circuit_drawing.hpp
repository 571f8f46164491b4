// Small text drawings of a result's circuit, so that no one wonders which network goes where.
#pragma once

#include <string>

#include "compcalc/search/result.hpp"

namespace compcalc {

// dividerDrawing - input, upper network, the output node, lower network, ground; `inputLabel` is
// "Vin 12 V" or "in".
std::string dividerDrawing(const Result& result, const std::string& inputLabel,
                           const std::string& outputLabel);

// regulatorDrawing - Vout, the top network, the adjust pin at Vref, the bottom network, ground.
std::string regulatorDrawing(const Result& result, const std::string& vrefLabel);

// steeredDrawing - R1 charges C through one diode, R0 discharges it through the other.
std::string steeredDrawing(const Result& result);

// astableDrawing - the 555: VCC, RA, the discharge pin, RB, threshold and trigger on C, ground.
std::string astableDrawing(const Result& result);

// valueDrawing - the network between its two terminals.
std::string valueDrawing(const Result& result);

}  // namespace compcalc
