#include "compcalc/cli/search_messages.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "compcalc/model/network.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/worst_case.hpp"

namespace compcalc {

std::string reachableText(double reachable, std::optional<double> accuracy) {
  std::string text = "The best worst-case error with these parts is " + formatPercent(reachable, false);
  if (!accuracy) return text + ".";
  if (reachable > acceptedWorstError(*accuracy)) {
    return text + fmt::format(", {} more than the accuracy of {} asked.",
                              formatPercent(reachable - *accuracy, false), formatPercent(*accuracy, false));
  }
  return text + fmt::format(", inside the accuracy of {} asked.", formatPercent(*accuracy, false));
}

void requirePartsWithinBudget(std::initializer_list<std::pair<const PartsSet*, PartsOptionNames>> sets) {
  std::vector<const PartsSet*> parts;
  for (const auto& set : sets) parts.push_back(set.first);
  const std::optional<NetworkBudgetExcess> excess = networkBudgetExcess(parts);
  if (!excess) return;
  const auto& [set, names] = *(sets.begin() + static_cast<long>(excess->largest));
  constexpr double kMebibyte = 1 << 20;
  throw UsageError{fmt::format(
      "{}: {} parts of {} values make {:.0f} networks; the search's networks would take {:.0f} MiB, more "
      "than its {:.0f} MiB; narrow {} or take fewer parts",
      names.parts, set->maxParts, set->values.size(), excess->networks, std::ceil(excess->bytes / kMebibyte),
      static_cast<double>(kNetworkMemoryBudget) / kMebibyte, names.range)};
}

}  // namespace compcalc
