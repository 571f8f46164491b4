// Labels of candidate networks: at most 30 characters, held by value, cut when longer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace rc {

inline constexpr std::size_t kLabelCapacity = 30;

struct Label {
  std::array<char, kLabelCapacity> text{};
  std::uint8_t length = 0;

  std::string_view view() const { return {text.data(), length}; }
};

// `text` cut to its first 30 characters.
inline Label makeLabel(std::string_view text) {
  Label label;
  label.length = static_cast<std::uint8_t>(std::min(text.size(), kLabelCapacity));
  std::copy_n(text.data(), label.length, label.text.data());
  return label;
}

// The label of a two-part network: "(" first, separator, second ")", cut to 30 characters.
inline Label joinLabels(const Label& first, std::string_view separator, const Label& second) {
  char text[2 * kLabelCapacity + 4];
  std::size_t length = 0;
  const auto append = [&](std::string_view piece) {
    std::copy(piece.begin(), piece.end(), text + length);
    length += piece.size();
  };
  append("(");
  append(first.view());
  append(separator);
  append(second.view());
  append(")");
  return makeLabel(std::string_view(text, length));
}

}  // namespace rc
