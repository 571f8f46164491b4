/*
 * Feeds whole board texts to parseBoard and compares the BoardLine records, or the message of the
 * UsageError, with the expected ones. One accepted text combines quotes, escapes, comments and
 * both kinds of line end. A table of refused texts then pins down the exact wording and line
 * number of each message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compcalc/bom/board_file.hpp"

namespace compcalc {
namespace {

TEST(BoardFile, SplitsRequirementsIntoWordsAsAShellWould) {
  const std::string text =
      "# feedback and sense dividers\n"
      "\n"
      "fb: regulator --vref 1.25 --vout=5V --accuracy 1%   # the main rail\r\n"
      "  sense_a:\tdivider --vin 12 --vout '3.3 V' --accuracy \"0.5%\"\n"
      "osc: timing --frequency 1k --duty 50% --values 'a b'\\ c \"x\\\"y\\\\z\" --prefer ''\n"
      "odd: divider --values 1k#2k --note \\#kept\n"
      "   # an indented comment\n"
      "last: divider --ratio 0.5";
  const std::vector<BoardLine> board = parseBoard(text, "board.txt");
  ASSERT_EQ(board.size(), 5U);
  EXPECT_EQ(board[0].name, "fb");
  EXPECT_EQ(board[0].lineNumber, 3);
  EXPECT_EQ(board[0].subcommand, "regulator");
  EXPECT_EQ(board[0].options, (std::vector<std::string>{"--vref", "1.25", "--vout=5V", "--accuracy", "1%"}));
  EXPECT_EQ(board[1].name, "sense_a");
  EXPECT_EQ(board[1].options,
            (std::vector<std::string>{"--vin", "12", "--vout", "3.3 V", "--accuracy", "0.5%"}));
  // Adjoining pieces join into one word, so 'a b' followed by an escaped blank and c gives "a b
  // c". An empty pair of quotes still makes a word, the empty value of --prefer.
  EXPECT_EQ(board[2].options, (std::vector<std::string>{"--frequency", "1k", "--duty", "50%", "--values",
                                                        "a b c", "x\"y\\z", "--prefer", ""}));
  // A # starts a comment only at the beginning of a word and unescaped, so 1k#2k stays whole.
  EXPECT_EQ(board[3].options, (std::vector<std::string>{"--values", "1k#2k", "--note", "#kept"}));
  EXPECT_EQ(board[3].lineNumber, 6);
  EXPECT_EQ(board[4].name, "last");
  EXPECT_EQ(board[4].lineNumber, 8);
  EXPECT_EQ(board[4].options, (std::vector<std::string>{"--ratio", "0.5"}));
}

TEST(BoardFile, NamesTheFileAndLineOfTheFirstFault) {
  // Messages about a single line carry its number, while a text without requirements is reported
  // by file name alone.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"a: divider --ratio 0.5\ndivider --ratio 0.5\n", "board.txt:2: expected NAME: SUBCOMMAND OPTIONS..."},
      {": divider --ratio 0.5\n", "board.txt:1: expected NAME: SUBCOMMAND OPTIONS..."},
      {"a:b: divider\n", "board.txt:1: expected NAME: SUBCOMMAND OPTIONS..."},
      {"a:divider --ratio 0.5\n", "board.txt:1: expected NAME: SUBCOMMAND OPTIONS..."},
      {"\n\na:   # nothing else\n", "board.txt:3: a: no subcommand"},
      {"a: value 4k7\n", "board.txt:1: \"value\" is not a requirement (divider, regulator or timing)"},
      {"a: divider --vout '3.3\n", "board.txt:1: the quote ' is not closed"},
      {"a: divider --vout \"3.3\\\"\n", "board.txt:1: the quote \" is not closed"},
      {"a: divider --vout 3.3 \\", "board.txt:1: a backslash ends the line"},
      {"a: divider --ratio 0.5\n#\nb: divider --ratio 0.2\na: timing --frequency 1k\n",
       "board.txt:4: \"a\" is named on line 1 already"},
      {"# only comments\n\n", "board.txt: no requirements"},
      {"", "board.txt: no requirements"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      parseBoard(text, "board.txt");
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, message);
    }
  }
}

}  // namespace
}  // namespace compcalc
