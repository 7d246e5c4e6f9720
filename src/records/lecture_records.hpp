// The structured study aid of a lecture summary (read from the JSON block of
// a model's lecture reply, kept and read back as a value tree), and one
// transcript segment as the page hands it to api_save_transcript.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace velmaris::records {

struct KeyConcept {
    std::string term;
    std::string explanation;
};

struct Definition {
    std::string term;
    std::string definition;
};

struct HomeworkAssignment {
    std::string description;
    std::optional<std::string> due_date_hint;  // the timing as the lecturer said it
};

struct ReadingAssigned {
    std::string citation;
    bool optional = false;  // called optional or supplementary
};

// Only `title` and `topic` are required. Written as a value tree
// (core::record::to_value_tree), so its keys come out in ascending order.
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
};

// One element of the `transcripts` argument of api_save_transcript.
struct TranscriptSegment {
    std::string id;
    std::string text;
    std::string timestamp;
    std::optional<double> audio_start_time;
    std::optional<double> audio_end_time;
    std::optional<double> duration;
    std::optional<std::string> speaker_id;
    std::optional<std::string> word_timestamps;
    std::optional<std::int64_t> sequence_id;
    std::optional<std::string> cleaned_text;
};

}  // namespace velmaris::records

VEL_DESCRIBE_RECORD(velmaris::records::KeyConcept, "KeyConcept", required("term", &S::term),
                    required("explanation", &S::explanation));
VEL_DESCRIBE_RECORD(velmaris::records::Definition, "Definition", required("term", &S::term),
                    required("definition", &S::definition));
VEL_DESCRIBE_RECORD(velmaris::records::HomeworkAssignment, "HomeworkAssignment",
                    required("description", &S::description), optional("due_date_hint", &S::due_date_hint));
VEL_DESCRIBE_RECORD(velmaris::records::ReadingAssigned, "ReadingAssigned", required("citation", &S::citation),
                    defaulted("optional", &S::optional));
VEL_DESCRIBE_RECORD(velmaris::records::LectureSummaryJson, "LectureSummaryJson", required("title", &S::title),
                    required("topic", &S::topic), defaulted("key_concepts", &S::key_concepts),
                    defaulted("definitions", &S::definitions), defaulted("examples_given", &S::examples_given),
                    defaulted("homework_assignments", &S::homework_assignments),
                    defaulted("readings_assigned", &S::readings_assigned),
                    defaulted("exam_topics_mentioned", &S::exam_topics_mentioned),
                    defaulted("questions_to_review", &S::questions_to_review));
VEL_DESCRIBE_RECORD(velmaris::records::TranscriptSegment, "TranscriptSegment", required("id", &S::id),
                    required("text", &S::text), required("timestamp", &S::timestamp),
                    optional("audio_start_time", &S::audio_start_time),
                    optional("audio_end_time", &S::audio_end_time), optional("duration", &S::duration),
                    optional("speaker_id", &S::speaker_id), optional("word_timestamps", &S::word_timestamps),
                    optional("sequence_id", &S::sequence_id), optional("cleaned_text", &S::cleaned_text));
