// The range checks of the options' values, each a UsageError `OPTION: "TEXT" is not ...` that
// quotes the text as the user wrote it.
#pragma once

#include <string>

namespace compcalc {

// requireAbove - value > bound; `boundText` says the bound in the message ("0", "0 V", "--vref").
void requireAbove(const std::string& option, const std::string& text, double value, double bound,
                  const std::string& boundText);

// requireBetween - low < value < high, said as "between LOWTEXT and HIGHTEXT".
void requireBetween(const std::string& option, const std::string& text, double value, double low, double high,
                    const std::string& lowText, const std::string& highText);

// requirePercentBelow100 - a tolerance: 0 <= value < 1, said as "from 0 % to below 100 %".
void requirePercentBelow100(const std::string& option, const std::string& text, double value);

// requireNotNegative - value >= 0.
void requireNotNegative(const std::string& option, const std::string& text, double value);

}  // namespace compcalc
