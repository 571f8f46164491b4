// Texts from outside (arguments, value files, board files) must be UTF-8: the reports' JSON
// cannot hold anything else, and a message must never copy a stray byte to a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace compcalc {

// firstNonUtf8Byte - the offset of the first byte that does not begin or continue a well-formed
// UTF-8 character (no overlong forms, no surrogates, nothing above U+10FFFF); nothing when the
// whole text is UTF-8.
std::optional<std::size_t> firstNonUtf8Byte(std::string_view text);

// firstNonUtf8Line - the line, counted from 1, that holds firstNonUtf8Byte; nothing when the text
// is UTF-8. For files, whose faults are said by line.
std::optional<std::size_t> firstNonUtf8Line(std::string_view text);

// printableText - `text` with every byte that is not UTF-8 written as \xHH, for messages.
std::string printableText(std::string_view text);

}  // namespace compcalc
