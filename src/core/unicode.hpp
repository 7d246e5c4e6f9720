// Unicode rules on UTF-8 text, through ICU: trims on the White_Space
// property, full (context-sensitive, locale-independent) case mapping, and
// the alphanumeric test (Alphabetic or a numeric general category).
//
// Bytes that are not valid UTF-8 count as U+FFFD where a code point is
// looked at, and are passed through unchanged by the case mappings.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaris::core::unicode {

bool is_white_space(char32_t c);
// A letter (Alphabetic) or a number (Nd, Nl, No); ASCII letters and digits included.
bool is_alphanumeric(char32_t c);

// The text without White_Space at either end; a view into `text`.
std::string_view trim(std::string_view text);

// Full mappings: "ß" upper-cases to "SS", a final "Σ" lower-cases to "ς".
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The code point that starts at `offset`, moving `offset` past it.
// Precondition: offset < text.size().
char32_t next_code_point(std::string_view text, std::size_t& offset);
void append_utf8(std::string& out, char32_t c);

// Whether every byte sequence is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// The text with each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace velmaris::core::unicode
