#include "compcalc/model/utf8.hpp"

#include <gtest/gtest.h>

namespace compcalc {
namespace {

TEST(Utf8, FindsTheFirstByteOfNoWellFormedCharacter) {
  const struct {
    std::string text;
    std::optional<std::size_t> bad;
  } cases[] = {
      {"", std::nullopt},
      {"4k7 µF Ω €", std::nullopt},
      {"\xf0\x9f\x94\x8b \xf4\x8f\xbf\xbf", std::nullopt},  // U+1F50B and U+10FFFF, four bytes each
      {"a\xff", 1},
      {"ab\x80", 2},                // a continuation byte alone
      {"\xc3", 0},                  // a character cut short at the end
      {"\xc3(", 0},                 // ... or by a byte that does not continue it
      {"x\xc0\x80", 1},             // the overlong two-byte NUL
      {"\xe0\x80\xaf", 0},          // an overlong three-byte '/'
      {"\xf0\x80\x80\xaf", 0},      // an overlong four-byte '/'
      {"ok\xed\xa0\x80", 2},        // a UTF-16 surrogate, U+D800
      {"\xf4\x90\x80\x80", 0},      // above U+10FFFF
      {"\xf5\x80\x80\x80", 0},      // a lead byte no character has
      {"\xe2\x82\xac\xe2\x82", 3},  // a whole euro sign, then a cut one
  };
  for (const auto& c : cases) EXPECT_EQ(firstNonUtf8Byte(c.text), c.bad) << c.text;
}

TEST(Utf8, SaysTheLineOfTheFirstBadByte) {
  EXPECT_EQ(firstNonUtf8Line("a\nb\n"), std::nullopt);
  EXPECT_EQ(firstNonUtf8Line("\xff\n"), 1u);
  EXPECT_EQ(firstNonUtf8Line("a\nµ\n\nx\xc0\x80\n\xff"), 4u);
}

TEST(Utf8, PrintableTextEscapesOnlyTheBadBytes) {
  EXPECT_EQ(printableText("4k7 µF"), "4k7 µF");
  EXPECT_EQ(printableText("\xff"
                          "a\xc0\x80"
                          "b\xc3"),
            "\\xFFa\\xC0\\x80b\\xC3");
  EXPECT_EQ(printableText("Ω\xed\xa0\x80Ω"), "Ω\\xED\\xA0\\x80Ω");
}

}  // namespace
}  // namespace compcalc
