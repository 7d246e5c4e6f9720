// Strict reading of JSON text.
//
// The text must hold exactly one JSON value, optionally surrounded by white
// space; a byte-order mark is refused, nesting is limited to 128 levels, and
// every error ends with " at line L column C" (the position where reading
// stopped). The texts are: "EOF while parsing a value" (or "… a list",
// "… an object", "… a string"), "trailing characters", "recursion limit
// exceeded", "expected value", "expected `,` or `]`", "expected `,` or `}`",
// "expected `:`", "key must be a string", "invalid escape", "invalid number",
// "number out of range", "control character (\u0000-\u001F) found while
// parsing a string", "invalid unicode code point", "expected ident".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/json.hpp"
#include "core/result.hpp"

namespace velmaris::core {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// " at line L column C"
std::string position_suffix(TextPosition position);

// Where the nodes of a tree read from text ended, so that errors found later
// (while reading a record from the tree) can name a position.
class SourceMap {
public:
    std::optional<TextPosition> value_end(const Json& node) const;
    // End of the key of the object member whose value is `member_value`.
    std::optional<TextPosition> key_end(const Json& member_value) const;

    void set_value_end(const Json& node, TextPosition position) { values_[&node] = position; }
    void set_key_end(const Json& member_value, TextPosition position) { keys_[&member_value] = position; }

private:
    std::unordered_map<const Json*, TextPosition> values_;
    std::unordered_map<const Json*, TextPosition> keys_;
};

// A tree read from text together with its positions. Objects keep repeated
// keys as separate members, in document order, so a record reader can refuse
// a repeated field. Not copyable: the positions refer to the nodes.
class ParsedJson {
public:
    ParsedJson() = default;
    ParsedJson(const ParsedJson&) = delete;
    ParsedJson& operator=(const ParsedJson&) = delete;

    const Json& value() const { return *value_; }
    const SourceMap& positions() const { return positions_; }

private:
    friend Result<std::unique_ptr<ParsedJson>> parse_json_with_positions(std::string_view text);
    std::unique_ptr<Json> value_ = std::make_unique<Json>();
    SourceMap positions_;
};

Result<std::unique_ptr<ParsedJson>> parse_json_with_positions(std::string_view text);

// Strict reading into a plain tree; a repeated key keeps its last value.
Result<Json> parse_json(std::string_view text);

}  // namespace velmaris::core
