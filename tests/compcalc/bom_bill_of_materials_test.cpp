#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compcalc/bom/bill_of_materials.hpp"

namespace compcalc {
namespace {

TEST(BomBillOfMaterials, ReadsTheResistorsAndCapacitorsOfAnEdaExport) {
  struct Case {
    const char* text;
    std::vector<double> values;
  };
  const Case cases[] = {
      // Quoted fields, grouped references, a rating after a slash, other kinds and an empty value.
      {"\"Reference\",\"Value\",\"Footprint\",\"Qty\"\r\n"
       "\"R1,R2\",\"4k7\",\"R_0603\",\"2\"\r\n"
       "\"C1\",\"100n\",\"C_0603\",\"1\"\r\n"
       "\"C2\",\"10uF/16V\",\"C_0805\",\"1\"\r\n"
       "\"U1\",\"LM317\",\"TO-220\",\"1\"\r\n"
       "\"R3\",\"\",\"R_0603\",\"1\"\r\n",
       {100e-9, 10e-6, 4700}},
      // Columns in another order and case, semicolons, SI notation, a rating after a blank.
      {"Qty;value;REFERENCE\n1;4.7k;R5\n2;1M;R6 R7\n1;22 pF;C9\n1;10k;RV1\n", {22e-12, 4700, 1e6}},
  };
  for (const Case& c : cases) {
    const auto values = readBillOfMaterials(c.text, "bom.csv");
    ASSERT_TRUE(values) << c.text;
    ASSERT_EQ(values->values.size(), c.values.size()) << c.text;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_NEAR(values->values[i], c.values[i], c.values[i] * 1e-12);
  }
}

TEST(BomBillOfMaterials, IsNothingWithoutItsHeadingAndNamesABadValue) {
  EXPECT_FALSE(readBillOfMaterials("4k7, 10k\n100n\n", "values.txt"));
  EXPECT_FALSE(readBillOfMaterials("", "empty.txt"));
  try {
    readBillOfMaterials("Reference,Value\nR1,4k7\nR2,abc\n", "bom.csv");
    FAIL() << "no error";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--prefer: bom.csv:3: \"abc\" is not a resistance");
  }
}

}  // namespace
}  // namespace compcalc
