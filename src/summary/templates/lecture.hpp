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

namespace velmaris::templates::lecture {

struct KeyConcept {
    std::string term;
    std::string explanation;
    friend bool operator==(const KeyConcept&, const KeyConcept&) = default;
};

struct Definition {
    std::string term;
    std::string definition;
    friend bool operator==(const Definition&, const Definition&) = default;
};

struct HomeworkAssignment {
    std::string description;
    std::optional<std::string> due_date_hint;
    friend bool operator==(const HomeworkAssignment&, const HomeworkAssignment&) = default;
};

struct ReadingAssigned {
    std::string citation;
    bool optional = false;
    friend bool operator==(const ReadingAssigned&, const ReadingAssigned&) = default;
};

struct LectureSummaryJson {
    std::string title;
    std::string topic;
    std::vector<KeyConcept> key_concepts;
    std::vector<Definition> definitions;
    std::vector<std::string> examples_given;
    std::vector<HomeworkAssignment> homework_assignments;
    std::vector<ReadingAssigned> readings_assigned;
    std::vector<std::string> exam_topics_mentioned;
    std::vector<std::string> questions_to_review;
    friend bool operator==(const LectureSummaryJson&, const LectureSummaryJson&) = default;
};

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

VEL_DESCRIBE_RECORD(velmaris::templates::lecture::KeyConcept, "KeyConcept",
                    velmaris::core::record::required("term", &S::term),
                    velmaris::core::record::required("explanation", &S::explanation));
VEL_DESCRIBE_RECORD(velmaris::templates::lecture::Definition, "Definition",
                    velmaris::core::record::required("term", &S::term),
                    velmaris::core::record::required("definition", &S::definition));
VEL_DESCRIBE_RECORD(velmaris::templates::lecture::HomeworkAssignment, "HomeworkAssignment",
                    velmaris::core::record::required("description", &S::description),
                    velmaris::core::record::optional("due_date_hint", &S::due_date_hint));
VEL_DESCRIBE_RECORD(velmaris::templates::lecture::ReadingAssigned, "ReadingAssigned",
                    velmaris::core::record::required("citation", &S::citation),
                    velmaris::core::record::defaulted("optional", &S::optional));
VEL_DESCRIBE_RECORD(velmaris::templates::lecture::LectureSummaryJson, "LectureSummaryJson",
                    velmaris::core::record::required("title", &S::title),
                    velmaris::core::record::required("topic", &S::topic),
                    velmaris::core::record::defaulted("key_concepts", &S::key_concepts),
                    velmaris::core::record::defaulted("definitions", &S::definitions),
                    velmaris::core::record::defaulted("examples_given", &S::examples_given),
                    velmaris::core::record::defaulted("homework_assignments", &S::homework_assignments),
                    velmaris::core::record::defaulted("readings_assigned", &S::readings_assigned),
                    velmaris::core::record::defaulted("exam_topics_mentioned", &S::exam_topics_mentioned),
                    velmaris::core::record::defaulted("questions_to_review", &S::questions_to_review));
