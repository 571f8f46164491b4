/*
 * Keeps the table of searching subcommands and answers lookups from it. Both board functions
 * filter on boardRequirement, so a new row with that flag becomes findable and named in messages
 * at once, and value stays out of both.
 */
#include "compcalc/cli/searching_subcommands.hpp"

namespace compcalc {

const std::vector<SearchingSubcommand>& searchingSubcommands() {
  // Built on the first call and kept until the program ends, so the pointers findBoardRequirement
  // returns into it stay valid.
  static const std::vector<SearchingSubcommand> all = {
      {"divider", "the upper and lower networks of a voltage divider", parseDividerJob, true},
      {"regulator", "the feedback divider of an adjustable regulator", parseRegulatorJob, true},
      {"timing", "resistors and a capacitor for a rectangular signal (steered or 555)", parseTimingJob, true},
      {"value", "the networks nearest to one resistance or capacitance", parseValueJob, false},
  };
  return all;
}

const SearchingSubcommand* findBoardRequirement(std::string_view name) {
  for (const SearchingSubcommand& subcommand : searchingSubcommands()) {
    if (subcommand.boardRequirement && subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

std::string boardRequirementNames() {
  std::vector<std::string_view> names;
  for (const SearchingSubcommand& subcommand : searchingSubcommands()) {
    if (subcommand.boardRequirement) names.push_back(subcommand.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace compcalc
