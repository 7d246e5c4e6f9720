/*
 * Tests of the record layer, which maps C++ structs to JSON through Describe specializations that
 * list each field with its rule (required, optional, optional_omitted, defaulted or tristate) and
 * EnumNames tables that give each enum value its string. from_text parses and checks text and
 * reports errors with line and column; from_json reads a tree parsed earlier, and its errors carry
 * no position. A record can be read from an object by key or from an array by declared position.
 * to_text writes fields in declared order, while to_sorted_json sorts keys. Error messages are
 * checked word for word.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "core/record.hpp"

namespace velmaris::testing_records {

enum class Mode { Toggle, PushToTalk };

struct Inner {
    std::string id;
    std::uint32_t count = 0;
    friend bool operator==(const Inner&, const Inner&) = default;
};

// Holds one field for each rule and value kind the record layer handles; big starts at 7 to match
// its declared default.
struct Sample {
    std::string id;
    std::optional<std::string> note;
    std::optional<std::string> hidden;
    std::vector<std::string> tags;
    std::int64_t big = 7;
    float ratio = 0;
    double score = 0;
    Mode mode = Mode::Toggle;
    core::record::Tristate<std::string> color;
    std::vector<Inner> items;
    std::map<std::string, std::string> names;
};

struct One {
    std::string save_path;
};

}  // namespace velmaris::testing_records

namespace velmaris::core::record {
using namespace velmaris::testing_records;

template <>
struct EnumNames<Mode> {
    static constexpr std::string_view name = "Mode";
    // The order of this table is the order in which the unknown-variant error lists the allowed
    // names.
    static constexpr std::array<std::pair<Mode, std::string_view>, 2> values{
        {{Mode::Toggle, "toggle"}, {Mode::PushToTalk, "push_to_talk"}}};
};

template <>
struct Describe<Inner> {
    static constexpr std::string_view name = "Inner";
    // id must be present; count takes its default when absent.
    static auto fields() { return std::make_tuple(required("id", &Inner::id), defaulted("count", &Inner::count)); }
};

template <>
struct Describe<Sample> {
    static constexpr std::string_view name = "Sample";
    static auto fields() {
        // The declared order fixes both the write order and the array positions: id 0, note 1,
        // hidden 2, tags 3, big 4, ratio 5, score 6, mode 7, color 8, items 9, names 10, eleven in
        // all. optional writes null when empty, while optional_omitted writes nothing.
        return std::make_tuple(required("id", &Sample::id), optional("note", &Sample::note),
                               optional_omitted("hidden", &Sample::hidden), defaulted("tags", &Sample::tags),
                               defaulted("big", &Sample::big, std::int64_t{7}), defaulted("ratio", &Sample::ratio),
                               defaulted("score", &Sample::score), defaulted("mode", &Sample::mode, Mode::Toggle),
                               tristate("color", &Sample::color), defaulted("items", &Sample::items),
                               defaulted("names", &Sample::names));
    }
};

template <>
struct Describe<One> {
    // Errors use this name, not the C++ type name.
    static constexpr std::string_view name = "RecordingArgs";
    static auto fields() { return std::make_tuple(required("save_path", &One::save_path)); }
};

}  // namespace velmaris::core::record

namespace velmaris::core::record {
namespace {

struct ReadCase {
    const char* name;
    const char* json;
    // A null error means the text must read successfully.
    const char* error;  // nullptr: reads
};

// The "<read>" marker makes a read that succeeded unequal to any expected error text.
std::string read_error_from_text(const char* json) {
    auto r = from_text<Sample>(json);
    return r ? std::string("<read>") : r.error().message;
}

class SampleFromText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SampleFromText, RefusesWithTheRuleText) {
    const auto& c = GetParam();
    if (!c.error) {
        auto r = from_text<Sample>(c.json);
        EXPECT_TRUE(r.has_value()) << r.error().message;
    } else {
        EXPECT_EQ(read_error_from_text(c.json), c.error);
    }
}

// Columns count characters up to where the error was found: in {"id":"a","id" the second key ends
// at column 14. Repeated unknown keys are allowed; repeated declared fields are not. A defaulted
// list refuses null, and integer fields refuse 3.0. 9223372036854775808 is 2^63, one past the i64
// maximum, and 4294967296 is 2^32, one past the u32 maximum. Trailing white space is allowed,
// other trailing text is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleFromText,
    ::testing::Values(
        ReadCase{"minimal", R"({"id":"a"})", nullptr},
        ReadCase{"extra_keys_of_any_type", R"({"x":{"y":[1,{}]},"id":"a","z":null,"w":[]})", nullptr},
        ReadCase{"missing_required", R"({"note":"n"})", "missing field `id` at line 1 column 12"},
        ReadCase{"duplicate_field", R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        ReadCase{"duplicate_unknown_key_is_fine", R"({"id":"a","q":1,"q":2})", nullptr},
        ReadCase{"defaulted_list_null", R"({"id":"a","tags":null})",
                 "invalid type: null, expected a sequence at line 1 column 21"},
        ReadCase{"wrong_type_string", R"({"id":42})", "invalid type: integer `42`, expected a string at line 1 column 8"},
        ReadCase{"integer_refuses_fraction", R"({"id":"a","big":3.0})",
                 "invalid type: floating point `3.0`, expected i64 at line 1 column 19"},
        ReadCase{"i64_overflow", R"({"id":"a","big":9223372036854775808})",
                 "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 35"},
        ReadCase{"u32_overflow", R"({"id":"a","items":[{"id":"x","count":4294967296}]})",
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 47"},
        ReadCase{"u32_negative", R"({"id":"a","items":[{"id":"x","count":-1}]})",
                 "invalid value: integer `-1`, expected u32 at line 1 column 39"},
        ReadCase{"unknown_variant", R"({"id":"a","mode":"hold"})",
                 "unknown variant `hold`, expected `toggle` or `push_to_talk` at line 1 column 23"},
        ReadCase{"record_expected", R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        ReadCase{"nested_list_element_fails", R"({"id":"a","items":[{"id":"x"},{"count":1}]})",
                 "missing field `id` at line 1 column 41"},
        ReadCase{"trailing_text", R"({"id":"a"} x)", "trailing characters at line 1 column 12"},
        ReadCase{"trailing_white_space", "{\"id\":\"a\"} \n\t", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The tree holds only one id, so the duplicate check in from_text never applies here.
TEST(RecordReading, RepeatedKeyInATreeReadsTheLastValue) {
    // Command arguments arrive as a tree that kept the last of a repeated key.
    auto tree = parse_json(R"({"id":"first","id":"second"})");
    ASSERT_TRUE(tree.has_value());
    auto r = from_json<Sample>(*tree);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, "second");
}

TEST(RecordReading, KeyOrderAndExtrasChangeNothing) {
    auto a = from_text<Sample>(R"({"id":"a","note":"n","tags":["t"],"big":1})");
    auto b = from_text<Sample>(R"({"big":1,"zzz":{"q":[null]},"tags":["t"],"note":"n","id":"a"})");
    ASSERT_TRUE(a && b);
    // Writing follows the declared order and drops unknown keys, so both inputs give the same
    // text.
    EXPECT_EQ(to_text(*a), to_text(*b));
}

TEST(RecordReading, DefaultsFillAnEmptyishObject) {
    auto r = from_json<Sample>(Json::parse(R"({"id":"a"})"));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->note.has_value());
    EXPECT_TRUE(r->tags.empty());
    EXPECT_EQ(r->big, 7);
    EXPECT_EQ(r->mode, Mode::Toggle);
    EXPECT_TRUE(r->color.is_absent());
}

// For note, null and absent read the same and both write as null; hidden, being omitted when
// empty, does not appear at all.
TEST(RecordReading, OptionalNullAndAbsentAreTheSameAndWriteAsNull) {
    auto absent = from_text<Sample>(R"({"id":"a"})");
    auto null = from_text<Sample>(R"({"id":"a","note":null,"hidden":null})");
    ASSERT_TRUE(absent && null);
    EXPECT_EQ(to_text(*absent), to_text(*null));
    EXPECT_EQ(to_text(*absent).find("\"hidden\""), std::string::npos);
    EXPECT_NE(to_text(*absent).find("\"note\":null"), std::string::npos);
}

TEST(RecordReading, TristateKeepsAbsentNullAndValueApart) {
    const auto color = [](const char* json) { return from_text<Sample>(json)->color; };
    EXPECT_TRUE(color(R"({"id":"a"})").is_absent());
    EXPECT_TRUE(color(R"({"id":"a","color":null})").is_null());
    EXPECT_EQ(color(R"({"id":"a","color":"red"})").value(), "red");
    // A tristate still checks the type of a present value.
    auto bad = from_text<Sample>(R"({"id":"a","color":1})");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "invalid type: integer `1`, expected a string at line 1 column 19");
}

TEST(RecordReading, FloatFieldTakesIntegers) {
    auto r = from_text<Sample>(R"({"id":"a","score":3,"ratio":1})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->score, 3.0);
    // An integer read into a double is written back as 3.0, so it stays a float when read again.
    EXPECT_NE(to_text(*r).find("\"score\":3.0"), std::string::npos);
}

TEST(RecordArrayForm, FieldsByPositionWithOptionalMiddleNeedingNull) {
    auto r = from_text<Inner>(R"(["x", 3])");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (Inner{"x", 3}));
    // A trailing defaulted field may be left out.
    EXPECT_EQ(from_text<Inner>(R"(["x"])")->count, 0u);
    // The optional second field of Sample needs its element: leaving it out shifts the rest.
    auto shifted = from_json<Sample>(Json::parse(R"(["a", ["t"]])"));
    ASSERT_FALSE(shifted.has_value());
    EXPECT_EQ(shifted.error().message, "invalid type: sequence, expected a string");
    // Nine elements reach color; items and names are defaulted and may be left out.
    auto full = from_json<Sample>(Json::parse(R"(["a", null, null, ["t"], 1, 0.5, 2, "toggle", null])"));
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_TRUE(full->color.is_null());
    EXPECT_TRUE(full->items.empty());
    // A field that is not defaulted ends the short array.
    auto short_array = from_json<Sample>(Json::parse(R"(["a", null, null, ["t"]])"));
    ASSERT_FALSE(short_array.has_value());
    // The 8 equals the four given elements plus the defaulted big, ratio, score and mode; color,
    // the ninth field, is a tristate and cannot be filled.
    EXPECT_EQ(short_array.error().message, "invalid length 8, expected struct Sample with 11 elements");
}

struct ArgsCase {
    const char* name;
    const char* json;
    const char* error;
};

class RecordingArgsForms : public ::testing::TestWithParam<ArgsCase> {};

// One reads from an object (extra keys ignored) or from an array with exactly one element; both
// forms give the same save_path.
TEST_P(RecordingArgsForms, ObjectOrOneElementArray) {
    const auto& c = GetParam();
    auto r = from_json<One>(Json::parse(c.json));
    if (!c.error) {
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(r->save_path, "/tmp/a");
    } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingArgsForms,
    ::testing::Values(ArgsCase{"object", R"({"save_path":"/tmp/a","extra":1})", nullptr},
                      ArgsCase{"array", R"(["/tmp/a"])", nullptr},
                      ArgsCase{"empty_array", "[]", "invalid length 0, expected struct RecordingArgs with 1 element"},
                      ArgsCase{"two_elements", R"(["/tmp/a","/tmp/b"])",
                               "invalid length 2, expected fewer elements in array"},
                      ArgsCase{"object_without_field", R"({"path":"/tmp/a"})", "missing field `save_path`"},
                      ArgsCase{"string", R"("/tmp/a")", "invalid type: string \"/tmp/a\", expected struct RecordingArgs"},
                      ArgsCase{"null", "null", "invalid type: null, expected struct RecordingArgs"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text reader reports an extra array element as trailing characters with a position, not as a
// wrong length.
TEST(RecordArrayForm, TooManyElementsFromTextAreTrailingCharacters) {
    auto r = from_text<One>(R"(["a", "b"])");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "trailing characters at line 1 column 9");
}

// Expected output: the quote in id is escaped, note is null, hidden is left out, the float 0.3f is
// written as 0.3, infinity becomes null, the mode uses its table name, a null tristate writes
// null, and map keys come out sorted. to_sorted_json puts count before id.
TEST(RecordWriting, DeclaredOrderCompactAndSortedTree) {
    Sample s;
    s.id = "a\"b";
    s.tags = {"x"};
    s.ratio = 0.3f;
    s.score = std::numeric_limits<double>::infinity();
    s.mode = Mode::PushToTalk;
    s.color = Tristate<std::string>::null();
    s.items = {{"i", 2}};
    s.names = {{"b", "B"}, {"a", "A"}};
    EXPECT_EQ(to_text(s),
              R"({"id":"a\"b","note":null,"tags":["x"],"big":7,"ratio":0.3,"score":null,"mode":"push_to_talk",)"
              R"("color":null,"items":[{"id":"i","count":2}],"names":{"a":"A","b":"B"}})");
    EXPECT_EQ(to_compact_text(to_sorted_json(Inner{"i", 2})), R"({"count":2,"id":"i"})");
}

TEST(RecordWriting, RoundTripKeepsEveryValue) {
    auto r = from_text<Sample>(
        R"({"id":"é","note":"n","hidden":"h","tags":["a","b"],"big":-5,"ratio":0.25,"score":1e20,"mode":"toggle","color":"c","items":[["x",1]],"names":{"k":"v"}})");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    auto again = from_text<Sample>(to_text(*r));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(to_text(*again), to_text(*r));
    // 1e20 is written back in the same short form it was read in.
    EXPECT_NE(to_text(*r).find("\"score\":1e20"), std::string::npos);
}

}  // namespace
}  // namespace velmaris::core::record
