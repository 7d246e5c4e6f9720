// Table cases for reading records: a reader (as a command argument tree or
// from text), the JSON, and the expected outcome.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/json_reader.hpp"
#include "core/record.hpp"

namespace velmaris::records::testing {

using core::record::from_json;
using core::record::from_text;

inline constexpr const char* kReads = "<reads>";

// As a command argument: a parsed tree, so errors carry no position.
template <class T>
std::string tree_read(const char* json) {
    auto tree = core::parse_json(json);
    if (!tree) return "test JSON is malformed: " + tree.error().message;
    auto record = from_json<T>(*tree);
    return record ? kReads : record.error().message;
}

// As a service reply or a file: from text, errors with their position.
template <class T>
std::string text_read(const char* json) {
    auto record = from_text<T>(json);
    return record ? kReads : record.error().message;
}

template <class T>
T read_tree(const char* json) {
    auto record = from_json<T>(*core::parse_json(json));
    EXPECT_TRUE(record.has_value()) << record.error().message;
    return record ? *record : T{};
}

struct ReadCase {
    const char* name;
    std::string (*read)(const char*);
    const char* json;
    const char* outcome;  // kReads, or the reader's text
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

inline void expect_outcome(const ReadCase& c) { EXPECT_EQ(c.read(c.json), c.outcome); }

inline const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace velmaris::records::testing
