// JSON values of the program.
//
// Json keeps the members of an object in document (or insertion) order; it is
// the tree that records are written to and read from, and the form of command
// arguments and results. SortedJson keeps members sorted by their bytes: it is
// the "value tree" form whose text shows keys in ascending order.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmaris::core {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Compact text (no white space between tokens). Numbers: integers in decimal,
// floats in their shortest round-trip form ("0.1", "3.0", "1e20"), non-finite
// floats as null. Strings escape only what JSON requires. Binary values
// (Json::binary) are written as arrays of byte values 0-255.
std::string to_compact_text(const Json& value);
std::string to_compact_text(const SortedJson& value);

// Indented text with two blanks per level and ": " between key and value.
std::string to_pretty_text(const Json& value);
std::string to_pretty_text(const SortedJson& value);

// The shortest decimal text that reads back to the same double, laid out
// like "0.1", "100.0", "1e20" or "1.5e-7". Non-finite values give "null".
std::string format_double(double value);

// The double nearest to the shortest decimal form of a 32-bit float, so that
// 0.3f is written "0.3" and not "0.30000001192092896".
double widen_float(float value);

// Rust-style debug quoting used in log lines: "text" with \" \\ \n \r \t and
// \u{..} escapes for other control characters.
std::string debug_quoted(std::string_view text);

}  // namespace velmaris::core
