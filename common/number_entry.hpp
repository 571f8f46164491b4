// Number entry: one number read from an input line, the rest of the line discarded.
#pragma once

#include <string_view>

#include "arithmetic.hpp"
#include "text_channel.hpp"

namespace rc {

inline constexpr int kNumberTextMax = 64;
inline constexpr unsigned char kEndOfTextMark = 26;

// Passes over blanks, control codes and empty lines, then reads one number text (at most 64
// bytes) and returns its value as numberValue gives it. Returns 0 at the end of input or at byte
// 26; an invalid text records failure 106.
Extended readNumber(TextChannel& channel);

// Discards the rest of the current input line: up to and including CR, CR LF or a bare LF.
// Byte 26 stays unread.
void skipLine(TextChannel& channel);

// A prompt and its entry: the prompt as a line of its own, then the number, stored as a single,
// and the rest of its line discarded; both steps stop the run on an I/O failure.
float askNumber(std::string_view prompt);

}  // namespace rc
