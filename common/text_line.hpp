// A line of output composed once in memory, so that a result goes to the console and to its
// report file without being formatted twice.
#pragma once

#include <algorithm>
#include <string_view>

#include "arithmetic.hpp"
#include "number_output.hpp"
#include "text_channel.hpp"

namespace rc {

class TextLine {
 public:
  static constexpr int kCapacity = 255;

  // Text beyond the capacity is dropped; result lines are far shorter.
  void append(std::string_view text) {
    const auto taken = std::min<std::size_t>(text.size(), static_cast<std::size_t>(kCapacity - length_));
    std::copy_n(text.data(), taken, text_ + length_);
    length_ += static_cast<int>(taken);
  }

  // The same text as writeFixed writes, blanks of the minimum width included.
  void appendFixed(Extended value, int width, int decimals) {
    char number[kFixedTextMax];
    const int numberLength = formatFixed(value, decimals, number);
    for (int blanks = width - numberLength; blanks > 0 && length_ < kCapacity; --blanks)
      text_[length_++] = ' ';
    append(std::string_view(number, static_cast<std::size_t>(numberLength)));
  }

  std::string_view view() const { return {text_, static_cast<std::size_t>(length_)}; }

 private:
  char text_[kCapacity];
  int length_ = 0;
};

// The line and its line end.
inline void writeLine(TextChannel& channel, const TextLine& line) {
  writeText(channel, line.view());
  writeLineEnd(channel);
}

}  // namespace rc
