/*
 * Checks how one divider result is printed as a table, as CSV and as JSON, and how text is made
 * fit for a CSV field. Most tests start from sampleResult(), whose networks, target and tolerances
 * are fixed, so the expected strings can be worked out by hand. The table tests compare rounded
 * text laid out in columns, while the CSV and JSON tests compare unrounded numbers. The remaining
 * tests cover numbers that are not finite, a report without results and the quoting of text.
 */
#include "compcalc/report/report_format.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "compcalc/model/si_format.hpp"
#include "compcalc/report/csv_field.hpp"
#include "compcalc/report/result_json.hpp"
#include "compcalc/report/text_width.hpp"
#include "compcalc/search/divider.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

// The divider 4k7+1k over 10k||22k at 12 V, built by the search's own result maker.
Result sampleResult() {
  DividerRequest request;
  request.supply = spreadAround(12, 0);
  request.target = 7.5;
  // The 1 % tolerance alone spreads the output, as the supply has none. Upper 5700 × 1.01 and
  // lower 6875 × 0.99 give 12 × 6806.25 / 12563.25 = 6.501 V, which is 13.319 % below the 7.5 V
  // target. Two parts per network are what "1k+4k7" needs.
  request.upperResistors = testing::ownParts(ComponentKind::resistor, {1000, 4700, 10000, 22000}, 2, 0.01);
  request.lowerResistors = request.upperResistors;
  request.prefer.values = {4700};
  const LegNetworks lists = legNetworks(request);
  // Both networks are looked up in the upper list, which works because the two sides are given the
  // same parts.
  const NetworkList& list = lists.upper;
  const auto find = [&](const std::string& text) {
    for (const Network n : list) {
      if (networkText(list, n) == text) return n;
    }
    // A text that matches no network ends the test with that text as the message, so the lookup
    // depends on the exact spelling and part order networkText gives.
    throw std::runtime_error(text);
  };
  return dividerResult(request, lists, find("1k+4k7"), find("10k||22k"));
}

TEST(ReportFormat, TableLineAlignsByCharacters) {
  const Result result = sampleResult();
  // With the flag set all eight quantities appear: 38 characters of networks and 8 × 12 for the
  // columns, 134 in all.
  const TableWidth wide{true};
  const std::string heading = tableHeading(*result.layout, wide);
  const std::string line = tableLine(result, wide);
  // Each column ends where its heading ends, counted in characters: "µ" is two bytes and one
  // column, and so is "Ω", so the line is two bytes longer than its heading.
  EXPECT_EQ(heading,
            "upper               lower                     Vout       error    Vout min    Vout max       "
            "worst     "
            "current       power        Rout");
  EXPECT_EQ(
      line,
      "1k+4k7              10k||22k               6.561 V   -12.525 %     6.501 V      6.62 V    13.319 %    "
      "954.3 µA    4.304 mW    3.116 kΩ");
  EXPECT_EQ(line.size(), heading.size() + 2);
  EXPECT_EQ(characterCount(line), characterCount(heading));
}

TEST(ReportFormat, NarrowerTablesLeaveOutTheLeastImportantColumnsFirst) {
  const Result result = sampleResult();
  // The limits follow from the same widths. Five quantities need 38 + 5 × 12 = 98 characters, four
  // need 86, so 85 loses one more column; 110 holds six and a seventh would need 122.
  const struct {
    TableWidth width;
    std::string heading;
    std::string line;
  } cases[] = {
      // The page width: the output over the tolerances and the output resistance; no current,
      // power or nominal error.
      {{},
       "upper               lower                     Vout    Vout min    Vout max       worst        Rout",
       "1k+4k7              10k||22k               6.561 V     6.501 V      6.62 V    13.319 %    3.116 kΩ"},
      // One column too narrow for Vout max; the columns keep the layout's order.
      {{false, 85},
       "upper               lower                     Vout    Vout min       worst",
       "1k+4k7              10k||22k               6.561 V     6.501 V    13.319 %"},
      {{false, 86},
       "upper               lower                     Vout    Vout min    Vout max       worst",
       "1k+4k7              10k||22k               6.561 V     6.501 V      6.62 V    13.319 %"},
      // Narrower than the networks and one column: still the worst error, the acceptance test.
      {{false, 20},
       "upper               lower                    worst",
       "1k+4k7              10k||22k              13.319 %"},
      // Room for the current, not yet for the power.
      {{false, 110},
       "upper               lower                     Vout    Vout min    Vout max       worst     current   "
       "     "
       "Rout",
       "1k+4k7              10k||22k               6.561 V     6.501 V      6.62 V    13.319 %    954.3 µA   "
       " "
       "3.116 kΩ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tableHeading(*result.layout, c.width), c.heading) << c.width.columns;
    EXPECT_EQ(tableLine(result, c.width), c.line) << c.width.columns;
    // The networks and the worst error take 38 + 12 = 50 characters even when fewer are asked for,
    // hence the floor of 50 for the case of 20.
    EXPECT_LE(characterCount(c.line), std::max<std::size_t>(c.width.columns, 50));
  }
}

TEST(ReportFormat, CsvAndJsonCarryFullPrecisionBaseUnits) {
  const Result result = sampleResult();
  const double upper = 5700, lower = 10000.0 * 22000 / 32000;
  EXPECT_EQ(
      csvHeading(*result.layout),
      "upper,upper_value,upper_parts,lower,lower_value,lower_parts,vout,error,vout_min,vout_max,worst_error,"
      "current,power,rout");
  const std::string row = csvRow(result);
  // The 9 skips "10k||22k," with its comma, so the cut falls after lower_value and the first five
  // fields are compared. Parts are joined by semicolons, which keeps a list within one field.
  EXPECT_EQ(row.substr(0, row.find(",", row.find("10k||22k,") + 9)), "1k+4k7,5700,1000;4700,10k||22k,6875");
  nlohmann::json json = resultJson(result);
  EXPECT_EQ(json["upper"]["value"], upper);
  EXPECT_EQ(json["upper"]["parts"], (std::vector<double>{1000, 4700}));
  EXPECT_EQ(json["lower"]["text"], "10k||22k");
  // The comparisons below are exact, without a tolerance, so regrouping this arithmetic could
  // change the last bit and fail them.
  const double vout = 12 * lower / (upper + lower);
  EXPECT_EQ(json["vout"], vout);
  // The error is a fraction here, about -0.12525, where the table prints -12.525 %.
  EXPECT_EQ(json["error"], (vout - 7.5) / 7.5);
  EXPECT_EQ(json["worst_error"], result.worstError);
  EXPECT_EQ(json["outside_preferred"], 3);  // 1k, 10k, 22k
  EXPECT_EQ(json["part_count"], 4);
  EXPECT_EQ(json["rout"], 1 / (1 / upper + 1 / lower));
  // The CSV numbers are the JSON numbers.
  EXPECT_NE(row.find("," + fmt::format("{}", vout) + ","), std::string::npos);
}

TEST(ReportFormat, AMissingNumberIsAnEmptyCsvFieldAndAJsonNull) {
  Result result = sampleResult();
  const std::size_t power = result.quantities.size() - 2;  // "power", then "rout"
  // Stops the test if the layout's order changes, since the index counted from the end would then
  // blank another quantity.
  ASSERT_EQ(result.layout->quantities[power].name, "power");
  for (const double missing :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    result.quantities[power] = missing;
    const std::string row = csvRow(result);
    // The two commas enclose the empty power field, and the output resistance after it keeps its
    // place.
    EXPECT_TRUE(row.ends_with(",," + formatNumber(result.quantities.back()))) << row;
    // JSON has no infinity or NaN, and nlohmann writes such a double as null only in dump().
    // Parsing the text back therefore shows what a reader of the report gets.
    const nlohmann::json json = nlohmann::json::parse(resultJson(result).dump());
    EXPECT_TRUE(json["power"].is_null());
    EXPECT_EQ(json["rout"], result.quantities.back());
  }
}

TEST(ReportFormat, EmptyReportsStillParse) {
  Report report;
  report.title = "compcalc divider";
  report.layout = &dividerLayout(FeedbackCircuit::divider, false);
  report.request = R"({"vin":12})";
  EXPECT_EQ(renderReport(report, OutputFormat::csv), csvHeading(*report.layout) + "\n");
  const nlohmann::json json = nlohmann::json::parse(renderReport(report, OutputFormat::json));
  EXPECT_TRUE(json["results"].empty());
  // The request is given as JSON text and comes out as a nested object, not as a quoted string.
  EXPECT_EQ(json["request"]["vin"], 12);
  // Without a shortfall the key is left out altogether, so its presence tells a script that there
  // is a reason to read.
  EXPECT_FALSE(json.contains("shortfall"));
  const std::string table = renderReport(report, OutputFormat::table);
  EXPECT_TRUE(table.ends_with("\nNo result.\n"));
  // Why nothing passes: in the JSON, which a script reads; the table's reader sees standard error.
  report.shortfall = "No network of these parts.";
  EXPECT_EQ(nlohmann::json::parse(renderReport(report, OutputFormat::json))["shortfall"], report.shortfall);
  EXPECT_EQ(renderReport(report, OutputFormat::table), table);
}

// Two rules combine here. A first character of =, +, -, @, tab or carriage return gets an
// apostrophe before it; a comma, quote, line feed or carriage return anywhere puts the field in
// quotes, with inner quotes doubled. The apostrophe goes inside the quotes, so =a,b becomes
// "'=a,b", while a=b-c stays as it is because its signs are not first.
TEST(ReportFormat, CsvTextIsQuotedByRfc4180AndNeverAFormula) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"10k||22k", "10k||22k"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b-c", "a=b-c"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csvText(text), field) << text;
}

}  // namespace
}  // namespace compcalc
