// The result pager: the console pauses after every 23 result lines until the user presses Enter.
#pragma once

#include <cstdint>

namespace rc {

inline constexpr std::uint8_t kPageLines = 23;

struct ResultPager {
  std::uint8_t lineCount = 0;  // result lines since the last pause or restart
};

// Starts counting a new page; every search does so, without a pause.
void restartPageCount(ResultPager& pager);

// Counts one result line, already written to the console and its report; after the 23rd it
// writes "press enter to continue" on the console and discards one input line.
void countResultLine(ResultPager& pager);

}  // namespace rc
