#include "compcalc/bom/board_ways.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "compcalc/bom/model.hpp"

namespace compcalc {
namespace {

// The costed values of one kind: every part value of the kind's parts sets, ascending, merged to
// 1e-9 relative, those on `prefer` left out.
std::vector<double> costedValues(const BoardWays& board, ComponentKind kind, const PreferredValues& prefer) {
  std::vector<double> values;
  for (const auto& [name, builds] : board.sharedBuilds) {
    if (builds->list().kind != kind) continue;
    for (const double v : builds->list().partValues)
      if (!prefer.contains(v)) values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end(), samePartValue), values.end());
  return values;
}

// The id of every part of a list; no id for a preferred one.
constexpr int kFree = -1;

std::vector<int> partIds(const NetworkList& list, const std::vector<double>& valueOf, std::size_t firstId,
                         std::size_t endId) {
  std::vector<int> ids;
  const auto begin = valueOf.begin() + static_cast<std::ptrdiff_t>(firstId);
  const auto end = valueOf.begin() + static_cast<std::ptrdiff_t>(endId);
  for (const double v : list.partValues) {
    const auto at = std::find_if(begin, end, [&](double w) { return samePartValue(v, w); });
    ids.push_back(at == end ? kFree : static_cast<int>(at - valueOf.begin()));
  }
  return ids;
}

// A divider's or regulator's largest part dissipation with the given builds of its upper and lower
// networks: the voltages across them follow from the candidate's nominal output and current.
double feedbackPower(const RequirementCandidates& requirement, const Result& result, const NetworkList& list,
                     const Network& upper, const Network& lower) {
  const double upperVolts = result.quantity("current") * result.networks[0].value;
  const double vout = result.quantity("vout");
  const double lowerVolts = requirement.subcommand == "regulator" ? vout - upperVolts : vout;
  return std::max(upperVolts * upperVolts * largestPartPowerPerVoltSquared(list, upper),
                  lowerVolts * lowerVolts * largestPartPowerPerVoltSquared(list, lower));
}

bool hasPowerColumn(const Result& result) {
  const auto& columns = result.layout->quantities;
  return std::any_of(columns.begin(), columns.end(),
                     [](const QuantityColumn& c) { return c.name == "power"; });
}

}  // namespace

BoardWays boardWays(std::vector<RequirementCandidates> requirements, const PreferredValues& prefer,
                    const Deadline& deadline) {
  BoardWays board;
  board.requirements = std::move(requirements);
  for (const RequirementCandidates& requirement : board.requirements) {
    std::vector<const NetworkBuilds*>& roles = board.buildsOf.emplace_back();
    assert(!requirement.results.empty());
    for (const PlacedNetwork& network : requirement.results.front().networks) {
      const std::string kindName = network.kind == ComponentKind::resistor ? "resistors" : "capacitors";
      const std::string key = kindName + requirement.request.at(kindName).dump();
      auto& builds = board.sharedBuilds[key];
      if (!builds) builds = std::make_unique<NetworkBuilds>(partsSetOf(requirement.request, network.kind));
      roles.push_back(builds.get());
    }
  }
  const std::vector<double> resistors = costedValues(board, ComponentKind::resistor, prefer);
  const std::vector<double> capacitors = costedValues(board, ComponentKind::capacitor, prefer);
  board.problem.resistorCount = resistors.size();
  board.problem.capacitorCount = capacitors.size();
  board.valueOf = resistors;
  board.valueOf.insert(board.valueOf.end(), capacitors.begin(), capacitors.end());
  std::map<const NetworkBuilds*, std::vector<int>> idsOf;
  for (const auto& [key, builds] : board.sharedBuilds) {
    const bool resistor = builds->list().kind == ComponentKind::resistor;
    idsOf[builds.get()] = partIds(builds->list(), board.valueOf, resistor ? 0 : resistors.size(),
                                  resistor ? resistors.size() : board.valueOf.size());
  }

  for (std::size_t r = 0; r < board.requirements.size(); ++r) {
    const RequirementCandidates& requirement = board.requirements[r];
    const std::vector<const NetworkBuilds*>& roles = board.buildsOf[r];
    assert(roles.size() <= 3);
    // No limit is an infinite one.
    const bool powerLimited =
        requirement.request.contains("power") && !requirement.request.at("power").is_null();
    const double powerMax = powerLimited ? requirement.request.at("power").get<double>()
                                         : std::numeric_limits<double>::infinity();
    std::vector<ValueOption> options;
    std::vector<RequirementWay>& ways = board.ways.emplace_back();
    for (std::size_t c = 0; c < requirement.results.size(); ++c) {
      if (c > 0 && (c % 1024 == 0 || !board.complete) && (!board.complete || deadline.passed())) {
        board.complete = false;
        break;
      }
      const Result& result = requirement.results[c];
      std::array<std::span<const Network>, 3> builds{};
      for (std::size_t n = 0; n < roles.size(); ++n) {
        builds[n] = roles[n]->buildsOf(result.networks[n].value);
        assert(!builds[n].empty());
      }
      // Every choice of one build per network, counted like an odometer.
      RequirementWay way{c, {}};
      while (true) {
        ValueOption option{{}, 0, result.worstError, ways.size()};
        bool ownBuilds = true;
        for (std::size_t n = 0; n < roles.size(); ++n) {
          const Network& network = builds[n][way.build[n]];
          const std::vector<int>& ids = idsOf.at(roles[n]);
          option.parts += partCount(network.shape);
          for (int p = 0; p < partCount(network.shape); ++p) {
            if (ids[network.part[p]] != kFree)
              option.values.push_back(static_cast<ValueId>(ids[network.part[p]]));
          }
          ownBuilds = ownBuilds && networkParts(roles[n]->list(), network) == result.networks[n].parts;
        }
        const bool passes = !powerLimited || ownBuilds ||
                            feedbackPower(requirement, result, roles[0]->list(), builds[0][way.build[0]],
                                          builds[1][way.build[1]]) <= powerMax;
        if (passes) {
          std::sort(option.values.begin(), option.values.end());
          option.values.erase(std::unique(option.values.begin(), option.values.end()), option.values.end());
          options.push_back(std::move(option));
          ways.push_back(way);
        }
        std::size_t n = 0;
        while (n < roles.size() && ++way.build[n] == builds[n].size()) way.build[n++] = 0;
        if (n == roles.size()) break;
      }
    }
    board.problem.options.push_back(bestPerValueSet(std::move(options)));
  }
  return board;
}

Result wayResult(const BoardWays& board, std::size_t r, std::size_t tag, const PreferredValues& prefer) {
  const RequirementWay& way = board.ways[r][tag];
  const RequirementCandidates& requirement = board.requirements[r];
  Result result = requirement.results[way.result];
  std::array<const Network*, 3> chosen{};
  bool ownBuilds = true;
  for (std::size_t n = 0; n < board.buildsOf[r].size(); ++n) {
    const NetworkList& list = board.buildsOf[r][n]->list();
    chosen[n] = &board.buildsOf[r][n]->buildsOf(result.networks[n].value)[way.build[n]];
    PlacedNetwork& placed = result.networks[n];
    ownBuilds = ownBuilds && networkParts(list, *chosen[n]) == placed.parts;
    placed = placeNetwork(placed.role, placed.kind, placed.value, networkParts(list, *chosen[n]),
                          networkText(list, *chosen[n]));
  }
  if (!ownBuilds && hasPowerColumn(result)) {
    const auto& columns = result.layout->quantities;
    const auto at = std::find_if(columns.begin(), columns.end(),
                                 [](const QuantityColumn& c) { return c.name == "power"; });
    result.quantities[static_cast<std::size_t>(at - columns.begin())] = feedbackPower(
        requirement, requirement.results[way.result], board.buildsOf[r][0]->list(), *chosen[0], *chosen[1]);
  }
  finishResult(result, prefer);
  return result;
}

}  // namespace compcalc
