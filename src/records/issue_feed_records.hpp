// Service records of the issue feed (releases, milestones and issues as the
// dashboard proxy returns them), of the timetable import (the
// generative-language service's reply and the schedule the model writes into
// it) and the dictation service's latency figures. Keys not listed here are
// skipped, so the page receives exactly these keys back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace velmaris::records {

struct GitHubRelease {
    std::int64_t id = 0;
    std::string tag_name;
    std::optional<std::string> name;
    std::optional<std::string> body;
    std::optional<std::string> published_at;
    std::string html_url;
};

struct GitHubMilestone {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> description;
    std::string state;
    std::int64_t open_issues = 0;
    std::int64_t closed_issues = 0;
    std::optional<std::string> due_on;
    std::string html_url;
};

struct GitHubLabel {
    std::string name;
    std::string color;
};

struct GitHubIssue {
    std::int64_t id = 0;
    std::int64_t number = 0;
    std::string title;
    std::optional<std::string> body;
    std::string state;
    std::vector<GitHubLabel> labels;
    std::string created_at;
    std::string html_url;
};

struct GeminiPart {
    std::optional<std::string> text;
};

struct GeminiContent {
    std::vector<GeminiPart> parts;
};

struct GeminiCandidate {
    GeminiContent content;
};

struct GeminiError {
    std::string message;
};

struct GeminiResponse {
    std::optional<std::vector<GeminiCandidate>> candidates;
    std::optional<GeminiError> error;
};

// One class block of a timetable image, as the model read it.
struct ExtractedClassEntry {
    std::string course_name;
    std::string instructor;
    std::string day;         // Monday … Sunday
    std::string start_time;  // as printed, asked for as "H:MM AM/PM"
    std::string end_time;
    std::string location;
};

struct ExtractedSchedule {
    std::vector<ExtractedClassEntry> classes;
};

// `latency_ms` of a dictation server frame; `{}` gives two zeros.
struct LatencyMs {
    std::uint64_t stt = 0;
    std::uint64_t cleanup = 0;
};

}  // namespace velmaris::records

VEL_DESCRIBE_RECORD(velmaris::records::GitHubRelease, "GitHubRelease", required("id", &S::id),
                    required("tag_name", &S::tag_name), optional("name", &S::name), optional("body", &S::body),
                    optional("published_at", &S::published_at), required("html_url", &S::html_url));
VEL_DESCRIBE_RECORD(velmaris::records::GitHubMilestone, "GitHubMilestone", required("id", &S::id),
                    required("title", &S::title), optional("description", &S::description),
                    required("state", &S::state), required("open_issues", &S::open_issues),
                    required("closed_issues", &S::closed_issues), optional("due_on", &S::due_on),
                    required("html_url", &S::html_url));
VEL_DESCRIBE_RECORD(velmaris::records::GitHubLabel, "GitHubLabel", required("name", &S::name),
                    required("color", &S::color));
VEL_DESCRIBE_RECORD(velmaris::records::GitHubIssue, "GitHubIssue", required("id", &S::id),
                    required("number", &S::number), required("title", &S::title), optional("body", &S::body),
                    required("state", &S::state), required("labels", &S::labels),
                    required("created_at", &S::created_at), required("html_url", &S::html_url));
VEL_DESCRIBE_RECORD(velmaris::records::GeminiPart, "GeminiPart", optional("text", &S::text));
VEL_DESCRIBE_RECORD(velmaris::records::GeminiContent, "GeminiContent", required("parts", &S::parts));
VEL_DESCRIBE_RECORD(velmaris::records::GeminiCandidate, "GeminiCandidate", required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::GeminiError, "GeminiError", required("message", &S::message));
VEL_DESCRIBE_RECORD(velmaris::records::GeminiResponse, "GeminiResponse", optional("candidates", &S::candidates),
                    optional("error", &S::error));
VEL_DESCRIBE_RECORD(velmaris::records::ExtractedClassEntry, "ExtractedClassEntry",
                    required("course_name", &S::course_name), required("instructor", &S::instructor),
                    required("day", &S::day), required("start_time", &S::start_time),
                    required("end_time", &S::end_time), required("location", &S::location));
VEL_DESCRIBE_RECORD(velmaris::records::ExtractedSchedule, "ExtractedSchedule", required("classes", &S::classes));
VEL_DESCRIBE_RECORD(velmaris::records::LatencyMs, "LatencyMs", defaulted("stt", &S::stt),
                    defaulted("cleanup", &S::cleanup));
