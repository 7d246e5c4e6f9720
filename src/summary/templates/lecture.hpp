// The lecture summary: the structured study record a lecture reply carries
// in its <json> block, and the split of a reply into that record and the
// Markdown of its <markdown> block. Pure; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "records/lecture_records.hpp"

namespace velmaris::templates::lecture {

// The study record and its element records are the shared ones.
using records::Definition;
using records::HomeworkAssignment;
using records::KeyConcept;
using records::LectureSummaryJson;
using records::ReadingAssigned;

struct ParsedLectureResponse {
    std::string markdown;
    std::optional<LectureSummaryJson> lecture_json;
};

// The trimmed text between the first "<tag>" and the next "</tag>"; nothing
// when the block is not closed.
std::optional<std::string> extract_tagged_block(std::string_view text, std::string_view tag);

// Never fails: without a markdown block the whole trimmed reply is the
// Markdown; an unreadable json block only leaves the record absent.
ParsedLectureResponse parse_lecture_response(std::string_view reply);

core::Result<LectureSummaryJson> read_lecture_json(std::string_view text);
core::Result<LectureSummaryJson> read_lecture_json(const core::Json& value);
// All nine members, due_date_hint written as null when absent.
core::Json write_lecture_json(const LectureSummaryJson& record);

// The system prompt of a lecture summary.
std::string_view lecture_summary_prompt();

}  // namespace velmaris::templates::lecture
