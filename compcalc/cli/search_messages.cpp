/*
 * Builds the sentences that explain how a search ended, returned as strings or, for a request too
 * large for memory, thrown as a UsageError. Some are fragments with a leading blank, to follow a
 * sentence that is already finished. Both texts that judge a worst error compare it with
 * acceptedWorstError, so they agree on which side of the accuracy it falls.
 */
#include "compcalc/cli/search_messages.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

std::string reachableText(double reachable, std::optional<double> accuracy) {
  std::string text = "The best worst-case error with these parts is " + formatPercent(reachable, false);
  if (!accuracy) return text + ".";
  // The accepted bound decides, but the text gives the distance from the accuracy itself: 0.015
  // judged outside 0.010 reports the 0.005 between them.
  if (reachable > acceptedWorstError(*accuracy)) {
    return text + fmt::format(", {} more than the accuracy of {} asked.",
                              formatPercent(reachable - *accuracy, false), formatPercent(*accuracy, false));
  }
  return text + fmt::format(", inside the accuracy of {} asked.", formatPercent(*accuracy, false));
}

std::string windowMissText() {
  return fmt::format(
      "Without --accuracy a design is accepted only within {} of the target beyond its tolerances; set "
      "--accuracy to accept one further off.",
      formatPercent(AcceptanceWindow::kWidestMiss, false));
}

std::string listText(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With three items, i = 1 adds a comma and i = 2, the last, adds " and "; an empty list gives
    // an empty string.
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::optional<std::string> missedAccuracy(double worstError, std::optional<double> accuracy) {
  if (!accuracy || worstError <= acceptedWorstError(*accuracy)) return std::nullopt;
  return fmt::format("its worst case {} is outside the accuracy of {}", formatPercent(worstError, false),
                     formatPercent(*accuracy, false));
}

namespace {

// "±1 %": a tolerance as the parts are labelled.
std::string toleranceLabel(double tolerance) {
  return "±" + formatSi(tolerance * 100, Unit::number) + " %";
}

}  // namespace

std::string analysisCutText() {
  return " The time limit was reached before the search found what keeps every candidate out.";
}

std::string tighterToleranceText(double tolerance, double accuracy, const std::string& candidates,
                                 const std::function<std::optional<bool>(double)>& reaches) {
  const std::string text = fmt::format(" No limit removed a {} that would otherwise pass", candidates);
  // From the loose end, so that the first that reaches is the loosest.
  bool tried = false;
  for (auto tighter = kStandardTolerances.rbegin(); tighter != kStandardTolerances.rend(); ++tighter) {
    // For a tolerance of 0.01 an entry of 0.01 is skipped too: a cap no tighter than the request's
    // largest tolerance changes nothing.
    if (*tighter >= tolerance) continue;
    tried = true;
    const std::optional<bool> reached = reaches(*tighter);
    // A cut search leaves this tolerance undecided, so the walk ends: a tighter one that reaches
    // could not be called the loosest.
    if (!reached) return text + "." + analysisCutText();
    if (*reached) {
      return text + fmt::format(
                        ": the {} part tolerance alone sets the best reachable worst case; {} parts "
                        "would reach {}.",
                        toleranceLabel(tolerance), toleranceLabel(*tighter), formatPercent(accuracy, false));
    }
  }
  if (!tried) return text + ".";
  // The walk ends at front(), the tightest, so by now it has been tried and failed as well.
  return text + fmt::format(", and not even {} parts would let one pass.",
                            toleranceLabel(kStandardTolerances.front()));
}

void requirePartsWithinBudget(std::initializer_list<std::pair<const PartsSet*, PartsOptionNames>> sets) {
  std::vector<const PartsSet*> parts;
  for (const auto& set : sets) parts.push_back(set.first);
  const std::optional<NetworkBudgetExcess> excess = networkBudgetExcess(parts);
  if (!excess) return;
  // `parts` was filled in the order of `sets`, so the index `largest` also finds the option names
  // of that set.
  const auto& [set, names] = *(sets.begin() + static_cast<long>(excess->largest));
  constexpr double kMebibyte = 1 << 20;
  // The need is rounded up: 100.2 MiB shows as 101, not as a figure below what is needed.
  throw UsageError{fmt::format(
      "{}: {} parts of {} values make {:.0f} networks; the search's networks would take {:.0f} MiB, more "
      "than its {:.0f} MiB ({} networks); narrow {} or take fewer parts",
      names.parts, set->maxParts, set->values.size(), excess->networks, std::ceil(excess->bytes / kMebibyte),
      static_cast<double>(kNetworkMemoryBudget) / kMebibyte, kNetworkBudgetNetworks, names.range)};
}

}  // namespace compcalc
