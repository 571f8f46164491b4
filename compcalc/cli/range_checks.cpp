/*
 * Compares an option's already parsed value with its allowed range, returning silently when it
 * holds. On a miss, refuse throws a UsageError that joins the user's own text to a phrase for the
 * range, so callers need no result to test.
 */
#include "compcalc/cli/range_checks.hpp"

#include "compcalc/cli/usage_error.hpp"

namespace compcalc {

namespace {

[[noreturn]] void refuse(const std::string& option, const std::string& text, const std::string& what) {
  throw UsageError{option, "\"" + text + "\" is " + what};
}

}  // namespace

// Each check is written as the range holding, so that a NaN fails it too.

void requireAbove(const std::string& option, const std::string& text, double value, double bound,
                  const std::string& boundText) {
  if (!(value > bound)) refuse(option, text, "not above " + boundText);
}

void requireBetween(const std::string& option, const std::string& text, double value, double low, double high,
                    const std::string& lowText, const std::string& highText) {
  if (!(value > low && value < high)) refuse(option, text, "not between " + lowText + " and " + highText);
}

void requirePercentBelow100(const std::string& option, const std::string& text, double value) {
  // The value is a fraction, so 100 % is 1: 0 and 0.99 pass, 1 and -0.01 are refused.
  if (!(value >= 0 && value < 1)) refuse(option, text, "not from 0 % to below 100 %");
}

void requireNotNegative(const std::string& option, const std::string& text, double value) {
  if (!(value >= 0)) refuse(option, text, "negative");
}

}  // namespace compcalc
