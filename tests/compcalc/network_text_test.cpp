// Networks read from the notation the results print, back to the same network and text.
#include "compcalc/model/network_text.hpp"

#include <gtest/gtest.h>

namespace compcalc {
namespace {

// A row's text goes through the parser, and the one network it yields is printed again. Order and
// redundant parentheses may be lost on the way, but shape and value may not: 4k7+(10k||22k) and
// its mirror image both give 6875 + 4700 = 11575 ohms and print with the pair first. In 1e+3+1k
// the first plus belongs to the exponent, so the sum is 1000 + 1000.
TEST(NetworkText, ReadsEveryShapeInEitherOrderAndPrintsItTheResultsWay) {
  const struct {
    const char* text;
    ComponentKind kind;
    NetworkShape shape;
    double value;
    const char* printed;
  } cases[] = {
      {"4k7", ComponentKind::resistor, NetworkShape::single, 4700, "4k7"},
      {"1k+4k7", ComponentKind::resistor, NetworkShape::series, 5700, "1k+4k7"},
      {"1k||1k", ComponentKind::resistor, NetworkShape::parallel, 500, "1k||1k"},
      {"1k+2k+3k", ComponentKind::resistor, NetworkShape::seriesOfThree, 6000, "1k+2k+3k"},
      {"1k+(2k+3k)", ComponentKind::resistor, NetworkShape::seriesOfThree, 6000, "1k+2k+3k"},
      {"3k||3k||3k", ComponentKind::resistor, NetworkShape::parallelOfThree, 1000, "3k||3k||3k"},
      {"4k7+(10k||22k)", ComponentKind::resistor, NetworkShape::parallelThenSeries, 4700 + 6875,
       "(10k||22k)+4k7"},
      {"(10k||22k)+4k7", ComponentKind::resistor, NetworkShape::parallelThenSeries, 4700 + 6875,
       "(10k||22k)+4k7"},
      {"3k||(1k+2k)", ComponentKind::resistor, NetworkShape::seriesThenParallel, 1500, "(1k+2k)||3k"},
      {"1e+3+1k", ComponentKind::resistor, NetworkShape::series, 2000, "1k+1k"},
      {"((1k))+(2k)", ComponentKind::resistor, NetworkShape::series, 3000, "1k+2k"},
      // Capacitors add in parallel.
      {"100n||22n", ComponentKind::capacitor, NetworkShape::parallel, 122e-9, "100n||22n"},
      {"100n+100n", ComponentKind::capacitor, NetworkShape::series, 50e-9, "100n+100n"},
  };
  for (const auto& c : cases) {
    const NetworkList list = parseNetworkText("--upper", c.text, c.kind);
    // Stops here on a wrong count, since network(0) below needs an entry to return.
    ASSERT_EQ(list.size(), 1u) << c.text;
    const Network network = list.network(0);
    EXPECT_EQ(network.shape, c.shape) << c.text;
    // The tolerance is relative because the values run from 50e-9 farads to 11575 ohms, and one
    // absolute bound could not suit both.
    EXPECT_NEAR(network.value, c.value, 1e-12 * c.value) << c.text;
    EXPECT_EQ(networkText(list, network), c.printed) << c.text;
  }
}

// Each text must fail with its whole message, which starts with the option name passed in and
// quotes the full text. For a bad part it also quotes that part, which is empty after the trailing
// plus in 1k+.
TEST(NetworkText, RefusesWhatTheSearchDoesNotBuild) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1k+2k||3k", "--upper: \"1k+2k||3k\" mixes + and || without parentheses"},
      {"1k+2k+3k+4k", "--upper: \"1k+2k+3k+4k\" has more than three parts"},
      {"(1k||2k)+(3k||4k)", "--upper: \"(1k||2k)+(3k||4k)\" has more than three parts"},
      {"(1k+2k", "--upper: \"(1k+2k\" has an unclosed parenthesis"},
      {"1k)", "--upper: \"1k)\" has a stray \")\""},
      {"1k+", "--upper: \"1k+\" has \"\", not a positive resistance"},
      {"0+1k", "--upper: \"0+1k\" has \"0\", not a positive resistance"},
      {"((((1k))))", "--upper: \"((((1k))))\" nests parentheses deeper than three parts need"},
  };
  for (const auto& c : cases) {
    try {
      parseNetworkText("--upper", c.text, ComponentKind::resistor);
      // Without this, a text that is wrongly accepted would pass unnoticed, because no exception
      // means no comparison.
      ADD_FAILURE() << c.text << " was read";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

}  // namespace
}  // namespace compcalc
