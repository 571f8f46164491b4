/*
 * Compares the preferred-number tables and the values made from them with the published E-series.
 * The first test checks the mantissas, whole numbers of three digits, against typed lists, with
 * E48 and E192 checked through E96. The second spreads mantissas over a range of values and checks
 * counts, both ends and exact doubles.
 */
#include "compcalc/model/series_tables.hpp"

#include <gtest/gtest.h>

namespace compcalc {
namespace {

// The published values, typed from the IEC 60063 tables rather than computed.
const std::vector<int> kPublishedE24 = {100, 110, 120, 130, 150, 160, 180, 200, 220, 240, 270, 300,
                                        330, 360, 390, 430, 470, 510, 560, 620, 680, 750, 820, 910};
const std::vector<int> kPublishedE96 = {
    100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137, 140, 143, 147, 150, 154, 158,
    162, 165, 169, 174, 178, 182, 187, 191, 196, 200, 205, 210, 215, 221, 226, 232, 237, 243, 249, 255,
    261, 267, 274, 280, 287, 294, 301, 309, 316, 324, 332, 340, 348, 357, 365, 374, 383, 392, 402, 412,
    422, 432, 442, 453, 464, 475, 487, 499, 511, 523, 536, 549, 562, 576, 590, 604, 619, 634, 649, 665,
    681, 698, 715, 732, 750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};

TEST(SeriesTables, MatchThePublishedValues) {
  EXPECT_EQ(*seriesMantissas("E24"), kPublishedE24);
  EXPECT_EQ(*seriesMantissas("E12"),
            (std::vector<int>{100, 120, 150, 180, 220, 270, 330, 390, 470, 560, 680, 820}));
  EXPECT_EQ(*seriesMantissas("E6"), (std::vector<int>{100, 150, 220, 330, 470, 680}));
  EXPECT_EQ(*seriesMantissas("E3"), (std::vector<int>{100, 220, 470}));
  EXPECT_EQ(*seriesMantissas("E96"), kPublishedE96);
  std::vector<int> e48;
  // E48 is every second member of E96, starting with 100.
  for (std::size_t i = 0; i < kPublishedE96.size(); i += 2) e48.push_back(kPublishedE96[i]);
  EXPECT_EQ(*seriesMantissas("E48"), e48);
  const std::vector<int> e192 = *seriesMantissas("E192");
  ASSERT_EQ(e192.size(), 192u);
  // The even places of E192 are E96, which leaves the odd places, of which the next check looks at
  // three: 898, 920 and 942.
  for (std::size_t i = 0; i < kPublishedE96.size(); ++i) EXPECT_EQ(e192[2 * i], kPublishedE96[i]) << i;
  // The odd members around the one published value that the formula misses (919).
  EXPECT_EQ(std::vector<int>(e192.begin() + 183, e192.begin() + 188),
            (std::vector<int>{898, 909, 920, 931, 942}));
  EXPECT_FALSE(seriesMantissas("E7"));
  EXPECT_FALSE(seriesMantissas("e24"));
}

TEST(SeriesTables, ValuesCountPerDecadeAndKeepTheRangeInclusive) {
  for (const auto& [name, count] :
       {std::pair{"E3", 3}, {"E6", 6}, {"E12", 12}, {"E24", 24}, {"E48", 48}, {"E96", 96}, {"E192", 192}}) {
    // Five decades from 10 to 1e6 give five times the count, and 1e6 itself opens a sixth: 5 × 3 +
    // 1 = 16 for E3.
    const std::vector<double> values = seriesValues(*seriesMantissas(name), 10, 1e6);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(5 * count + 1)) << name;  // 10 R to 1 M, both ends
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
  const std::vector<double> picofarads = seriesValues(*seriesMantissas("E6"), 100e-12, 10e-6);
  EXPECT_EQ(picofarads.front(), 100e-12);
  EXPECT_EQ(picofarads.back(), 10e-6);
  EXPECT_EQ(picofarads.size(), 31u);
  // Exactly the doubles of the decimal texts, as typed values read.
  const std::vector<double> e24 = seriesValues(kPublishedE24, 1, 9.9);
  // Place 16 of E24 is 470. The comparison is exact, so the value must be the double nearest to
  // 4.7, not a neighbour that scaling by 0.01 could give.
  EXPECT_EQ(e24[16], 4.7);
  EXPECT_EQ(seriesValues(kPublishedE24, 4700, 4700), std::vector<double>{4700});
  // E24 has nothing between 4700 and 5100, so this range gives an empty list.
  EXPECT_TRUE(seriesValues(kPublishedE24, 4800, 5000).empty());
}

}  // namespace
}  // namespace compcalc
