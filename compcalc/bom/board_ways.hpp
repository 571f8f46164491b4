// The ways a board's requirements can be met: each passing candidate of a search with every build
// of each of its network values, as options of the value-set search.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/bom/deadline.hpp"
#include "compcalc/bom/network_builds.hpp"
#include "compcalc/bom/value_sets.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// One requirement as a search found it.
struct RequirementCandidates {
  std::string subcommand;       // "divider", "regulator", "timing"
  nlohmann::json request;       // the request as its report holds it: parts sets and limits
  std::vector<Result> results;  // every passing candidate, best first
};

// One way: a candidate and, per network of it, the index of its build among buildsOf(value).
struct RequirementWay {
  std::size_t result = 0;
  std::array<std::uint32_t, 3> build{};
};

struct BoardWays {
  ValueSetProblem problem;      // option tags index `ways`
  std::vector<double> valueOf;  // per ValueId, ohms or farads
  std::vector<RequirementCandidates> requirements;
  std::vector<std::vector<const NetworkBuilds*>> buildsOf;             // per requirement and network role
  std::vector<std::vector<RequirementWay>> ways;                       // per requirement
  std::map<std::string, std::unique_ptr<NetworkBuilds>> sharedBuilds;  // one per parts set
  // False when the deadline cut the listing short: some requirements then offer only their first
  // candidates, and nothing about the board is proven.
  bool complete = true;
};

// boardWays - the options of every requirement; values on `prefer` cost nothing. The builds of a
// parts set are listed once for all the requirements that use it. A power limit (dividers and
// regulators) is checked on every build, the search's own build passing as the search found it.
// Once `deadline` passes, each requirement still to list offers its first candidate alone.
BoardWays boardWays(std::vector<RequirementCandidates> requirements, const PreferredValues& prefer,
                    const Deadline& deadline);

// wayResult - the result of requirement r's option `tag`: its candidate with the builds of the
// way, parts, distinct values and power recomputed.
Result wayResult(const BoardWays& board, std::size_t r, std::size_t tag, const PreferredValues& prefer);

}  // namespace compcalc
