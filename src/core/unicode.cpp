/*
 * Unicode helpers for UTF-8 text, built on ICU: case mapping in the root locale, stepping through
 * code points in both directions, white-space and alphanumeric tests, and repair of ill-formed
 * bytes. trim() combines the forward and backward steppers with is_white_space(). lossy_utf8()
 * combines is_valid_utf8(), next_code_point() and append_utf8(). Ill-formed sequences decode as
 * U+FFFD throughout, so callers never see a negative code point.
 */
#include "core/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace velmaris::core::unicode {
namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// The first buffer guess is one and a half times the input plus 8, so a 10-byte text first gets 23
// bytes. On overflow ICU reports the needed length, and the second call gets exactly that much.
// Any failure returns the input unchanged rather than an empty string.
std::string map_case(std::string_view text, CaseMapping mapping) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale: the same mapping on every desktop.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status)) return std::string(text);
    const auto length = static_cast<int32_t>(text.size());
    std::string out(text.size() + text.size() / 2 + 8, '\0');
    auto written = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(written), '\0');
        written = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    }
    // An exact fit leaves no room for a terminator, which ICU reports as a warning rather than a
    // failure.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::string(text);
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// The code point that ends just before `end`, moving `end` before it.
char32_t previous_code_point(std::string_view text, std::size_t& end) {
    int32_t index = static_cast<int32_t>(end);
    UChar32 c;
    // U8_PREV steps back over one whole sequence, not one byte, and never goes below index 0.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
    end = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Counts alphabetic characters plus three number categories: '7' (decimal digit), a Roman numeral
// (letter number) and superscript two (other number) are all alphanumeric.
bool is_alphanumeric(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(cp);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// An ill-formed byte decodes as U+FFFD, which is not white space, so trimming stops there. The
// returned view shares the input's storage.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!is_white_space(previous_code_point(text, previous))) break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

std::string to_lower(std::string_view text) { return map_case(text, &ucasemap_utf8ToLower); }
std::string to_upper(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }

// offset must be below text.size(). U8_NEXT moves it past at least one byte even on ill-formed
// input, so loops that call this always advance.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
    int32_t index = static_cast<int32_t>(offset);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    // Surrogates and values above U+10FFFF cannot be encoded, so they become U+FFFD, which takes
    // three bytes.
    if (error) {
        length = 0;
        U8_APPEND_UNSAFE(buffer, length, 0xFFFD);
    }
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view text) {
    for (int32_t index = 0; index < static_cast<int32_t>(text.size());) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
        if (c < 0) return false;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    // Valid text is copied whole; otherwise each ill-formed sequence becomes one U+FFFD.
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) append_utf8(out, next_code_point(text, offset));
    return out;
}

}  // namespace velmaris::core::unicode
