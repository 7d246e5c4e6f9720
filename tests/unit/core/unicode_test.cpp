/*
 * Unit tests for the unicode helpers: trimming by the White_Space property, full case mappings
 * that may change a string's length, letter-and-number classification, and UTF-8 decoding and
 * encoding of single code points.
 */
#include <gtest/gtest.h>

#include "core/unicode.hpp"

namespace velmaris::core::unicode {
namespace {

TEST(UnicodeTrim, RemovesWhiteSpaceOfAnyScriptAtBothEnds) {
    EXPECT_EQ(trim("  a b \t\n"), "a b");
    EXPECT_EQ(trim("\u3000\u00A0\u2028x\u2003\u0085"), "x");
    EXPECT_EQ(trim("\u200Bx"), "\u200Bx");  // zero width space is not White_Space
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\xFF x \xFF"), "\xFF x \xFF");  // stray bytes are kept
}

TEST(UnicodeCase, FullMappings) {
    // Full mappings can lengthen text: ß becomes SS here and the ligature becomes FI below.
    EXPECT_EQ(to_upper("straße"), "STRASSE");
    EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(to_lower("ÀÉÎ Ünïcode"), "àéî ünïcode");
    EXPECT_EQ(to_lower("İ"), "i\u0307");
    EXPECT_EQ(to_upper("ﬁ"), "FI");
    EXPECT_EQ(to_lower(""), "");
    EXPECT_EQ(to_lower(std::string(1000, 'A')), std::string(1000, 'a'));
}

TEST(UnicodeClasses, AlphanumericIsLettersAndNumbers) {
    for (char32_t c : {U'a', U'Z', U'0', U'é', U'ß', U'日', U'½', U'Ⅻ', U'٣'}) EXPECT_TRUE(is_alphanumeric(c)) << int(c);
    // A combining accent and a currency sign are neither letters nor numbers.
    for (char32_t c : {U'-', U' ', U'_', U'#', U'\u0301', U'€'}) EXPECT_FALSE(is_alphanumeric(c)) << int(c);
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'x'));
}

TEST(UnicodeCodePoints, DecodeAndEncodeRoundTrip) {
    const std::string text = "aé日😀";
    std::string again;
    // next_code_point advances offset by each character's byte length, so the loop stops exactly
    // at the end of the text.
    for (std::size_t offset = 0; offset < text.size();) append_utf8(again, next_code_point(text, offset));
    EXPECT_EQ(again, text);
    std::size_t offset = 0;
    // A lone lead byte with no continuation decodes to U+FFFD and advances one byte.
    EXPECT_EQ(next_code_point("\xC3", offset), U'\uFFFD');
    EXPECT_EQ(offset, 1u);
}

}  // namespace
}  // namespace velmaris::core::unicode
