// The words for what the searches report as facts, with the options the user typed: how near the
// best candidate came, and a search whose networks would not fit its memory.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compcalc/model/parts_set.hpp"

namespace compcalc {

// reachableText - "The best worst-case error with these parts is R", then against the accuracy
// ", D more than the accuracy of A asked." or ", inside the accuracy of A asked.", without one ".".
std::string reachableText(double reachable, std::optional<double> accuracy);

// windowMissText - why a request without an accuracy accepts nothing that passes its limits: the
// window of AcceptanceWindow::kWidestMiss, and how to accept more.
std::string windowMissText();

// listText - "a", "a and b", "a, b and c".
std::string listText(const std::vector<std::string>& items);

// missedAccuracy - a check's words for a worst error outside the accuracy ("its worst case 1.511 %
// is outside the accuracy of 1.000 %"), or none when it is inside or no accuracy was asked.
std::optional<std::string> missedAccuracy(double worstError, std::optional<double> accuracy);

// tighterToleranceText - why nothing passes when no limit removed a candidate that would otherwise
// pass (`candidates`: "pair", "choice"): the loosest standard tolerance below `tolerance` (the
// request's largest) with which `reaches` finds a result, `reaches` searching the same request
// with every part's tolerance at most the one it is given (none when the deadline cut that search);
// else that none does, or that the time ran out first. A leading blank.
std::string tighterToleranceText(double tolerance, double accuracy, const std::string& candidates,
                                 const std::function<std::optional<bool>(double)>& reaches);

// analysisCutText - what a shortfall says when the time limit cut the searches that look for what
// keeps every candidate out: " The time limit was reached before ...". A leading blank.
std::string analysisCutText();

// The options that describe one parts set, as the user typed them: "--parts" and "--range".
struct PartsOptionNames {
  std::string parts;
  std::string range;
};

// requirePartsWithinBudget - a UsageError naming the options of the set that makes the most networks
// when the networks of all `sets` would not fit the memory of a search.
void requirePartsWithinBudget(std::initializer_list<std::pair<const PartsSet*, PartsOptionNames>> sets);

}  // namespace compcalc
