/*
 * Pins the exact behaviour of the JSON layer. parse_json accepts one value with surrounding
 * whitespace and names each fault with a line and column. parse_json_with_positions keeps repeated
 * keys and records where each key and value ends. The writers format doubles, escape strings,
 * order keys and indent in fixed ways, which matters wherever output is compared as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json.hpp"
#include "core/json_reader.hpp"

namespace velmaris::core {
namespace {

struct TextCase {
    const char* text;
    const char* error;  // nullptr: accepted
};

class StrictReading : public ::testing::TestWithParam<TextCase> {};

TEST_P(StrictReading, AcceptsOneValueOrNamesTheFault) {
    const auto& c = GetParam();
    const auto parsed = parse_json(c.text);
    if (!c.error) {
        EXPECT_TRUE(parsed.has_value()) << parsed.error().message;
    } else {
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().message, c.error) << c.text;
    }
}

// Columns count the characters read so far: the empty text fails at column 0, three blanks at 3,
// and in "[1 2]" the unexpected 2 sits at column 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictReading,
    ::testing::Values(
        TextCase{" {\"a\": [1, 2.5, \"x\", null, true]}\n\t\r ", nullptr},
        TextCase{"", "EOF while parsing a value at line 1 column 0"},
        TextCase{"   ", "EOF while parsing a value at line 1 column 3"},
        TextCase{"[1", "EOF while parsing a list at line 1 column 2"},
        TextCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        TextCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        TextCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        TextCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        TextCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        TextCase{"{} x", "trailing characters at line 1 column 4"},
        TextCase{"1 2", "trailing characters at line 1 column 3"},
        TextCase{"{\"a\":1}\n{", "trailing characters at line 2 column 1"},
        TextCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        TextCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        TextCase{"{1:2}", "key must be a string at line 1 column 2"},
        TextCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        TextCase{"tru ", "expected ident at line 1 column 4"},
        TextCase{"\"a\\qb\"", "invalid escape at line 1 column 4"},
        TextCase{"1e400", "number out of range at line 1 column 5"},
        TextCase{"tr", "EOF while parsing a value at line 1 column 2"}),
    [](const auto& info) { return std::to_string(info.index); });

// 128 nested arrays are accepted, while the 129th bracket, at column 129, exceeds the limit.
TEST(StrictReading, NestingLimitIs128Levels) {
    const std::string ok_text = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_json(ok_text).has_value());
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    const auto parsed = parse_json(deep);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, "recursion limit exceeded at line 1 column 129");
}

// The plain tree keeps only the last value of a repeated key.
TEST(StrictReading, RepeatedKeyKeepsTheLastValueInAPlainTree) {
    const auto parsed = parse_json(R"({"id": 1, "id": 2})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)["id"], 2);
}

TEST(StrictReading, PositionsNameTheLastCharacterOfEachValue) {
    const auto parsed = parse_json_with_positions("{\"a\": 42,\n \"b\": \"xy\", \"a\": [true]}");
    ASSERT_TRUE(parsed.has_value());
    const auto& root = (*parsed)->value();
    const auto& map = (*parsed)->positions();
    const auto& members =
        static_cast<const std::vector<std::pair<const std::string, Json>>&>(root.get_ref<const Json::object_t&>());
    ASSERT_EQ(members.size(), 3u);  // the repeated key is kept for the record reader
    // On the first line, the 2 of 42 is the eighth character.
    EXPECT_EQ(map.value_end(members[0].second), (TextPosition{1, 8}));
    EXPECT_EQ(map.key_end(members[1].second), (TextPosition{2, 4}));
    EXPECT_EQ(map.value_end(members[1].second), (TextPosition{2, 10}));
    // The ] of [true] is column 23, and the closing brace follows at 24.
    EXPECT_EQ(map.value_end(members[2].second), (TextPosition{2, 23}));
    EXPECT_EQ(map.value_end(root), (TextPosition{2, 24}));
}

struct NumberCase {
    double value;
    const char* text;
};

class DoubleFormatting : public ::testing::TestWithParam<NumberCase> {};

// Whole numbers keep a trailing .0. The cases show plain notation up to 1e15 and down to 0.00001,
// exponent form from 1e16 and at 1e-6, and null for infinity and NaN.
TEST_P(DoubleFormatting, ShortestRoundTrip) { EXPECT_EQ(format_double(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, DoubleFormatting,
                         ::testing::Values(NumberCase{0.0, "0.0"}, NumberCase{-0.0, "-0.0"}, NumberCase{3.0, "3.0"},
                                           NumberCase{0.1, "0.1"}, NumberCase{100.0, "100.0"},
                                           NumberCase{1.5, "1.5"}, NumberCase{-2.25, "-2.25"},
                                           NumberCase{1e15, "1000000000000000.0"}, NumberCase{1e16, "1e16"},
                                           NumberCase{1e20, "1e20"}, NumberCase{0.00001, "0.00001"},
                                           NumberCase{1e-6, "1e-6"}, NumberCase{1.5e-7, "1.5e-7"},
                                           NumberCase{123456.789, "123456.789"},
                                           NumberCase{std::numeric_limits<double>::infinity(), "null"},
                                           NumberCase{std::nan(""), "null"}));

TEST(JsonWriting, FloatsOfThirtyTwoBitsUseTheirOwnShortestForm) {
    // widen_float yields a double whose shortest form matches the float's own, so 0.3f prints as
    // 0.3, while a plain cast prints every digit of the float's exact value.
    EXPECT_EQ(format_double(widen_float(0.3f)), "0.3");
    EXPECT_EQ(format_double(widen_float(0.7f)), "0.7");
    EXPECT_EQ(format_double(static_cast<double>(0.3f)), "0.30000001192092896");
}

TEST(JsonWriting, CompactKeepsInsertionOrderAndSortedTreeSortsKeys) {
    Json ordered = Json::object();
    ordered["b"] = 1;
    ordered["a"] = Json::array({1.0, "x\n\"y\"", nullptr});
    EXPECT_EQ(to_compact_text(ordered), R"({"b":1,"a":[1.0,"x\n\"y\"",null]})");
    // SortedJson orders keys only for writing, while the plain compact form keeps insertion order.
    EXPECT_EQ(to_compact_text(SortedJson(ordered)), R"({"a":[1.0,"x\n\"y\"",null],"b":1})");
}

TEST(JsonWriting, EscapesControlCharactersAndReplacesBrokenUtf8) {
    EXPECT_EQ(to_compact_text(Json(std::string("\x01\x1f\x7f é", 6))), "\"\\u0001\\u001f\x7f é\"");
    // The literal is split so the hex escape does not swallow the b. The stray byte is written as
    // the Unicode replacement character.
    EXPECT_EQ(to_compact_text(Json(std::string("a\xff" "b"))), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonWriting, BinaryIsAnArrayOfByteValues) {
    // Binary values are written as arrays of numbers, and an empty one as [].
    EXPECT_EQ(to_compact_text(Json{{"bytes", Json::binary({0, 127, 255})}, {"none", Json::binary({})}}),
              R"({"bytes":[0,127,255],"none":[]})");
}

TEST(JsonWriting, PrettyUsesTwoBlanks) {
    Json value = Json::object();
    value["enabled"] = true;
    value["list"] = Json::array({1, 2});
    value["empty"] = Json::object();
    // Indents two blanks per level, and an empty object stays {} on one line.
    EXPECT_EQ(to_pretty_text(value), "{\n  \"enabled\": true,\n  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(DebugQuoting, EscapesLikeTheLogsShowThem) {
    EXPECT_EQ(debug_quoted("C:\\a \"b\"\n"), R"("C:\\a \"b\"\n")");
    EXPECT_EQ(debug_quoted(std::string("\x1b", 1)), R"("\u{1b}")");
}

}  // namespace
}  // namespace velmaris::core
