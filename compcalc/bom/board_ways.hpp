// The ways a board's requirements can be met, from the listings of their passing candidates: every
// choice of builds, its parts as value ids, as options of the value-set search or, where a
// requirement has too many to hold one by one (a timer's every R1, R0 and C), as a check.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "compcalc/bom/value_sets.hpp"
#include "compcalc/model/deadline.hpp"
#include "compcalc/search/candidate_listing.hpp"

namespace compcalc {

// A requirement with more choices than this is checked rather than listed as options: past it the
// options' index costs more than the checks at the search's last slot. A timer is always checked:
// its choices are the products of its blocks, millions whenever it is listed in full (2.4 million
// took seconds to index, the checks milliseconds), and hundreds of thousands when the time cut it.
constexpr std::size_t kMaxListedChoices = std::size_t{1} << 20;

// A requirement with more choices than this (and up to kMaxListedChoices) keeps as options only
// the value sets of its ways, and a check gives its best way inside a board's set: working out
// and sorting every way's error costs more than the few look-ups of the boards the search visits
// (the benchmark board's bias divider has 221,000 choices, whose 159,000 value sets all hold one
// of its 121 single values).
constexpr std::size_t kMaxChoicesWithWays = std::size_t{1} << 16;

// The first ways of a board take options of at most this many resistor values: two-part boards are
// mostly proven at three, while most of their options have four (on the benchmark board 0.9 s of
// its 1 s went to those).
constexpr std::size_t kFirstResistorValues = 3;

// The network values of a candidate, per role (unused roles 0).
using NetworkValues = std::array<double, 3>;

struct BoardWays {
  ValueSetProblem problem;      // option tags are BuildChoices of the listing
  std::vector<double> valueOf;  // per ValueId, ohms or farads
  std::vector<std::shared_ptr<const CandidateListing>> listings;  // per requirement
  // False when the deadline cut a listing or its options short: nothing about the board is proven.
  bool complete = true;
  // The most costed values that one listed requirement needs alone over all its passing
  // candidates, those `only` leaves out too: a lower bound on any board of every candidate.
  std::size_t valuesNeededAlone = 0;
};

// boardWays - the ways of every requirement; values on `prefer` cost nothing. With `only` (per
// requirement) a requirement keeps the choices of those network values alone; with
// `mostResistorValues` the options of more resistor values are left out (problem.optionsUpTo).
// Requirements of more than `maxChoicesWithWays` choices keep the value sets alone.
BoardWays boardWays(const std::vector<std::shared_ptr<const CandidateListing>>& listings,
                    const PreferredValues& prefer,
                    const std::vector<std::optional<std::vector<NetworkValues>>>& only,
                    std::optional<std::size_t> mostResistorValues, const Deadline& deadline,
                    std::size_t maxChoicesWithWays = kMaxChoicesWithWays);

// wayResult - the full result of requirement r's way `tag`, its distinct values counted against
// `prefer`.
Result wayResult(const BoardWays& board, std::size_t r, const WayTag& tag, const PreferredValues& prefer);

}  // namespace compcalc
