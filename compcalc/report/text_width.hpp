// The width a text takes in a terminal or a table, for the UTF-8 texts compcalc writes.
#pragma once

#include <cstddef>
#include <string_view>

namespace compcalc {

// characterCount - the number of characters of a UTF-8 text: every byte that is not a continuation
// byte starts one. Each character compcalc prints ("Ω", "µ", "±", "·") takes one column, so this is
// also the text's display width.
inline std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace compcalc
