/*
 * Feeds parts-list exports to readBillOfMaterials and compares the values and notes that come
 * back. Two tests work in memory: table cases run through expectRead, and texts without a usable
 * heading row must give no result. The last test writes a file and hands it to the compcalc
 * program through --prefer, so the same reading is seen in a board's cost and on the error stream.
 * Throughout, a row is either used, dropped silently or dropped with a note, and the expectations
 * tell these outcomes apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compcalc/bom/bill_of_materials.hpp"
#include "program_run.hpp"

namespace compcalc {
namespace {

// Resistances in ohms and capacitances in farads share one ascending list, so capacitors come
// first: 100e-9, 10e-6, 4700. A value used by several references is listed once, as 4k7 for
// "R1,R2" is.
struct ExportCase {
  const char* form;
  std::string text;
  std::vector<double> values;        // ascending
  std::vector<std::string> skipped;  // the notes, in the file's order
};

// A failed ASSERT returns from this helper only, so the remaining cases still run; the form in
// each message tells which one failed.
void expectRead(const ExportCase& c) {
  const std::optional<BillOfMaterials> bill = readBillOfMaterials(c.text, "bom.csv");
  ASSERT_TRUE(bill) << c.form;
  // The sizes must agree before the loop indexes both lists by the same i.
  ASSERT_EQ(bill->values.values.size(), c.values.size()) << c.form;
  // The tolerance is relative, since values run from 22e-12 to 1e6; an expected value of 0 would
  // demand exact equality.
  for (std::size_t i = 0; i < c.values.size(); ++i)
    EXPECT_NEAR(bill->values.values[i], c.values[i], c.values[i] * 1e-12) << c.form;
  EXPECT_EQ(bill->skipped, c.skipped) << c.form;
}

TEST(BomBillOfMaterials, ReadsTheExportsOfEdaTools) {
  const ExportCase cases[] = {
      {"quoted fields, grouped references, a rating after a slash, other kinds, an empty value",
       "\"Reference\",\"Value\",\"Footprint\",\"Qty\"\r\n"
       "\"R1,R2\",\"4k7\",\"R_0603\",\"2\"\r\n"
       "\"C1\",\"100n\",\"C_0603\",\"1\"\r\n"
       "\"C2\",\"10uF/16V\",\"C_0805\",\"1\"\r\n"
       "\"U1\",\"LM317\",\"TO-220\",\"1\"\r\n"
       "\"R3\",\"\",\"R_0603\",\"1\"\r\n",
       {100e-9, 10e-6, 4700},
       {}},
      {"columns in another order and case, semicolons, SI notation, a unit after a blank",
       "Qty;value;REFERENCE\n1;4.7k;R5\n2;1M;R6 R7\n1;22 pF;C9\n1;10k;RV1\n",
       {22e-12, 4700, 1e6},
       {}},
      {"KiCad's current export: a byte-order mark, reference ranges, a DNP column, ratings after a blank",
       "\xEF\xBB\xBF\"Reference\",\"Value\",\"Datasheet\",\"Footprint\",\"Qty\",\"DNP\"\n"
       "\"R1-R3,R7\",\"4k7\",\"~\",\"Resistor_SMD:R_0603\",\"4\",\"\"\n"
       "\"R4\",\"1k\",\"~\",\"Resistor_SMD:R_0603\",\"1\",\"DNP\"\n"
       "\"R5\",\"10k 1%\",\"~\",\"Resistor_SMD:R_0603\",\"1\",\"\"\n"
       "\"C1,C2\",\"100nF 50V\",\"~\",\"Capacitor_SMD:C_0603\",\"2\",\"\"\n"
       "\"C3\",\"4u7 X7R\",\"~\",\"Capacitor_SMD:C_0805\",\"1\",\"\"\n"
       "\"R6\",\"0R\",\"~\",\"Resistor_SMD:R_0603\",\"1\",\"\"\n"
       "\"R8\",\"NTC 10k\",\"~\",\"Resistor_SMD:R_0603\",\"1\",\"\"\n"
       "\"C4\",\"DNP\",\"~\",\"Capacitor_SMD:C_0603\",\"1\",\"\"\n",
       {100e-9, 4.7e-6, 4700, 10000},
       {"bom.csv:7: \"0R\" is a jumper, not a resistance; skipped",
        "bom.csv:8: \"NTC 10k\" is not a resistance; skipped"}},
      {"KiCad's legacy export: preamble lines, Ref and Qnty, a field that says do not populate",
       "\"Source:\",\"/home/me/board/board.sch\"\n"
       "\"Date:\",\"Tue 05 Jan 2027 06:00:00 UTC\"\n"
       "\"Tool:\",\"Eeschema 5.1.9\"\n"
       "\"Component Count:\",\"7\"\n"
       "\"Ref\",\"Qnty\",\"Value\",\"Cmp name\",\"Footprint\",\"Description\",\"Vendor\"\n"
       "\"R1 R2 \",\"2\",\"10k\",\"R\",\"R_0603\",\"Resistor\",\"\"\n"
       "\"R3 \",\"1\",\"2k2\",\"R\",\"R_0603\",\"Do not populate\",\"\"\n"
       "\"C1 \",\"1\",\"22 pF\",\"C\",\"C_0603\",\"Capacitor\",\"\"\n"
       "\"C2 \",\"0\",\"47n\",\"C\",\"C_0603\",\"Capacitor\",\"\"\n"
       "\"R4 \",\"1\",\"1k5 DNP\",\"R\",\"R_0603\",\"Resistor\",\"\"\n"
       "\"R5 \",\"1\",\"4,7k\",\"R\",\"R_0603\",\"Resistor\",\"\"\n",
       {22e-12, 10000},
       {"bom.csv:11: \"4,7k\" is not a resistance; skipped"}},
      {"Designator and Comment, quoted commas and quotes in a field",
       "Comment,Description,Designator,Footprint,Quantity\n"
       "1k5,\"Resistor, 0.1 W, 1 \"\"precision\"\" grade\",\"R9, R10\",0603,2\n"
       "220p,Capacitor,C7,0603,1\n",
       {220e-12, 1500},
       {}},
      {"Part beside a Value for the references, semicolons, quotes that are text",
       "\"Part\";\"Value\";\"Device\";\"Package\";\"Description\"\n"
       "\"R1\";\"3k3\";\"R-EU_R0603\";\"R0603\";RESISTOR 10\" reel\n"
       "\"C1\";\"10uF/16V\";\"C-EU\";\"C0805\";\"CAPACITOR; X5R\"\n"
       "\"JP1\";\"0R\";\"JUMPER\";\"R0603\";\"\"\n",
       {10e-6, 3300},
       {}},
      {"Part as the value where no Value exists, tabs, a value that is not one",
       "Item\tQuantity\tReference\tPart\n1\t2\tR1, R2\t1M\n2\t1\tC5\t220p\n3\t1\tC6\t1M\n",
       {220e-12, 1e6},
       {"bom.csv:4: \"1M\" is not a capacitance; skipped"}},
      {"a quoted field over two lines: the note names the line the row starts on",
       "Reference,Value,Description\nR1,100,\"a resistor\nover two lines\"\nR2,\"10 k\n\"\nR3,abc\n",
       {100, 10000},
       {"bom.csv:6: \"abc\" is not a resistance; skipped"}},
  };
  for (const ExportCase& c : cases) expectRead(c);
}

TEST(BomBillOfMaterials, IsNothingWithoutAHeadingRow) {
  // The last two texts come close: one has a preamble line but no heading, the other a heading
  // with references but no value column.
  for (const std::string text : {"4k7, 10k\n100n\n", "", "\xEF\xBB\xBF",
                                 "\"Source:\",\"board.sch\"\nR1,4k7\n", "Reference,Footprint\nR1,R_0603\n"})
    EXPECT_FALSE(readBillOfMaterials(text, "values.txt")) << text;
}

TEST(BomBillOfMaterials, TheRealProgramNotesTheSkippedRowsAndLeavesOutDnpParts) {
  // Of three values that meet the ratio alike, 2k2 is marked DNP: only 4k7 costs nothing. Were the
  // DNP part counted, the tie would go to 2k2, first in ascending values.
  const std::filesystem::path folder = rc::testing::scratchFolder();
  const std::string bom = (folder / "bom.csv").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program starts. Binary mode keeps the CR LF line ends as written.
  std::ofstream(bom, std::ios::binary)
      << "\xEF\xBB\xBF\"Source:\",\"board.sch\"\r\n\"Ref\",\"Value\",\"DNP\"\r\n"
         "\"R1\",\"2k2\",\"DNP\"\r\n\"R2\",\"4k7\",\"\"\r\n\"R3\",\"NTC 10k\",\"\"\r\n\"R4\",\"0R\",\"\"\r\n";
  // With one part per network, a ratio of 0.5 needs equal upper and lower resistors, so 1k, 2k2
  // and 4k7 each meet it exactly.
  const rc::testing::ProgramRun run = rc::testing::runCompcalc(
      {"bom", "-", "--values", "1k,2k2,4k7", "--parts", "1", "--prefer", "@" + bom, "--format", "json"},
      "a: divider --ratio 0.5 --accuracy 2%\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // Skipped rows don't change the exit status, and their notes stay off the console, which must
  // parse as JSON.
  EXPECT_EQ(run.errors, "compcalc: " + bom + ":5: \"NTC 10k\" is not a resistance; skipped\ncompcalc: " +
                            bom + ":6: \"0R\" is a jumper, not a resistance; skipped\n");
  const nlohmann::json answer = nlohmann::json::parse(run.console);
  EXPECT_EQ(answer.at("values"), 0);
  // Both resistors have the same value, so they share one line.
  ASSERT_EQ(answer.at("bom").size(), 1U);
  EXPECT_EQ(answer.at("bom")[0].at("value"), 4700);
}

}  // namespace
}  // namespace compcalc
