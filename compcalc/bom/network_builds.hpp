// Every build of each network value of a parts set: 1k+3k and 2k+2k are one value of two builds,
// and a board may need the one the searches do not print.
#pragma once

#include <nlohmann/json.hpp>
#include <span>

#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"

namespace compcalc {

class NetworkBuilds {
 public:
  explicit NetworkBuilds(const PartsSet& set);

  // Every network of the set (every shape and choice of parts), by value, then fewest parts, then
  // shape and part indices.
  const NetworkList& list() const { return list_; }

  // buildsOf - the builds of `value` (equal to 1e-12 relative), in the order of list().
  std::span<const Network> buildsOf(double value) const;

 private:
  NetworkList list_;
};

// partsSetOf - the parts set a search's request (its JSON, as the subcommands fill it) names under
// "resistors" or "capacitors".
PartsSet partsSetOf(const nlohmann::json& request, ComponentKind kind);

}  // namespace compcalc
