/*
 * Reads a lecture reply made of a markdown block and a JSON block, and converts the lecture record
 * to and from JSON. Also holds the fixed lecture prompt, whose block names match the tags
 * parse_lecture_response looks for.
 */
#include "summary/templates/lecture.hpp"

#include "core/unicode.hpp"

namespace velmaris::templates::lecture {

// Finds the first opening tag and the first closing tag after it, and returns the trimmed text
// between them; a missing tag gives nullopt. For "a<json> {} </json>b" with tag json, the answer
// is "{}".
std::optional<std::string> extract_tagged_block(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const auto start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto content = start + open.size();
    // Searching from the content's start keeps a closing tag placed before the opening one from
    // being taken.
    const auto stop = text.find(close, content);
    if (stop == std::string_view::npos) return std::nullopt;
    return std::string(core::unicode::trim(text.substr(content, stop - content)));
}

ParsedLectureResponse parse_lecture_response(std::string_view reply) {
    ParsedLectureResponse parsed;
    auto markdown = extract_tagged_block(reply, "markdown");
    // A reply without a markdown block is kept whole, trimmed, as the notes, so any tags and JSON
    // in it end up in the markdown.
    parsed.markdown = markdown ? std::move(*markdown) : std::string(core::unicode::trim(reply));
    if (auto json = extract_tagged_block(reply, "json")) {
        // A missing or unreadable JSON block leaves lecture_json empty without any error; the
        // markdown is still returned.
        if (auto record = read_lecture_json(std::string_view(*json))) parsed.lecture_json = std::move(*record);
    }
    return parsed;
}

core::Result<LectureSummaryJson> read_lecture_json(std::string_view text) {
    return core::record::from_text<LectureSummaryJson>(text);
}

core::Result<LectureSummaryJson> read_lecture_json(const core::Json& value) {
    return core::record::from_json<LectureSummaryJson>(value);
}

// The inverse of the value reader; the service writes the record this way for storage and reads it
// back after translation.
core::Json write_lecture_json(const LectureSummaryJson& record) { return core::record::to_json(record); }

// Returned as a view of a static constant, so the text lives for the whole program.
std::string_view lecture_summary_prompt() {
    static constexpr std::string_view prompt =
        R"(You are a meticulous academic note-taker turning a lecture transcript into a structured study aid. You only use facts present in the transcript — never invent definitions, citations, or homework that was not stated.

You MUST return exactly two blocks, in this order:

<markdown>
# {Lecture title}

A short narrative summary (3-6 paragraphs) of what was taught, in plain prose. Use headings, lists, and emphasis where helpful. This block is rendered directly to the student.
</markdown>

<json>
{
  "title": "string — concise lecture title",
  "topic": "string — one sentence describing what this lecture was about",
  "key_concepts": [
    { "term": "string", "explanation": "string — 1-3 sentences in your own words, grounded in the transcript" }
  ],
  "definitions": [
    { "term": "string", "definition": "string — verbatim or near-verbatim from the transcript when possible" }
  ],
  "examples_given": [
    "string — each example the lecturer worked through"
  ],
  "homework_assignments": [
    { "description": "string", "due_date_hint": "string or null — only if the lecturer mentioned a date or deadline" }
  ],
  "readings_assigned": [
    { "citation": "string", "optional": false }
  ],
  "exam_topics_mentioned": [
    "string — topics the lecturer flagged as testable"
  ],
  "questions_to_review": [
    "string — questions the student should be able to answer after this lecture"
  ]
}
</json>

RULES:
- Use empty arrays `[]` for sections with no information. Never invent.
- `due_date_hint` is null unless the lecturer explicitly mentioned timing.
- `optional` is `false` unless the lecturer said the reading is optional / supplementary.
- The `<json>` block MUST be valid JSON. No comments, no trailing commas.
- Do not output anything outside the two blocks.)";
    return prompt;
}

}  // namespace velmaris::templates::lecture
