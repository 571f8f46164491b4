#include <gtest/gtest.h>

#include <cmath>

#include "compcalc/model/network.hpp"
#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/value.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

TEST(ValueSearch, NearestNetworksByRelativeErrorThenParts) {
  ValueRequest request;
  request.target = 5100;
  request.parts =
      testing::ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 10, 1e6), 3, 0.01);
  const std::vector<Result> results = searchValue(request, 8).results;
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results[0].networks[0].text, "1k2+3k9");  // exactly 5.1 kΩ with two parts
  // Brute force over the whole list: the same eight, in the same order.
  const NetworkList list = buildNetworks(request.parts);
  std::vector<std::pair<double, double>> all;
  for (const Network& network : list.networks)
    all.emplace_back(std::fabs(network.value - 5100) / 5100, network.value);
  std::sort(all.begin(), all.end());
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].networks[0].value, all[i].second) << i;
    EXPECT_EQ(std::fabs(results[i].quantity("error")), all[i].first) << i;
  }
}

TEST(ValueSearch, CapacitorsInParallelAdd) {
  ValueRequest request;
  request.target = 122e-9;
  request.parts = testing::ownParts(ComponentKind::capacitor, {22e-9, 100e-9}, 2, 0.05);
  const std::vector<Result> results = searchValue(request, 1).results;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].networks[0].text, "22n||100n");
}

}  // namespace
}  // namespace compcalc
