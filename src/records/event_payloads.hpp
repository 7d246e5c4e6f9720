// Payloads of the events that long-running work sends to the page, and the
// first frame of a dictation session on the dictation WebSocket. Written
// compactly in declared order; the action-items-extracted payload is sent as
// a value tree (core::record::to_value_tree: keys ascending at every level).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "records/briefing_records.hpp"
#include "records/issue_feed_records.hpp"

namespace velmaris::records {

// "stonewisp-llm-download-progress".
struct ModelDownloadProgress {
    std::string model_id;
    std::string kind;
    std::uint8_t progress = 0;  // 0 … 100
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::string status;  // "downloading", "verifying" or "complete"
    // Written as null when absent, because `optional` keeps the key.
    std::optional<std::string> error;
};

// "action-items-extracted", sent as a value tree: count, items, meetingId.
struct ActionItemsExtractedPayload {
    // Set by the sender; nothing in this record ties it to items.size().
    std::uint64_t count = 0;
    std::vector<ActionItemExtracted> items;
    std::string meeting_id;
};

// "action-items-due-reminder".
struct DueItemCounts {
    // Signed 64-bit, unlike the unsigned counts of SchoolSyncCounts.
    std::int64_t overdue = 0;
    std::int64_t due_today = 0;
};

// "school-sync-imported": the rows of each kind merged by one import.
struct SchoolSyncCounts {
    // One unsigned count per kind, written in declared order.
    std::uint64_t schools = 0;
    std::uint64_t terms = 0;
    std::uint64_t courses = 0;
    std::uint64_t instructors = 0;
    std::uint64_t classes = 0;
    std::uint64_t class_exceptions = 0;
    std::uint64_t class_alarm_log = 0;
    std::uint64_t folders = 0;
};

// Sent as the lowercase strings given by VEL_DESCRIBE_ENUM below, for example Listening as
// "listening".
enum class DictationPhase { Idle, Listening, Correcting, Done, Error };
// Sent in snake case, for example MicPermission as "mic_permission" and SignedOut as "signed_out".
enum class DictationErrorKind { MicPermission, Accessibility, Offline, SignedOut };

// "dictation-state" and the answer of dictation_get_state; the two optional
// keys are left out when absent.
struct DictationState {
    // A default-built state reports Idle and disabled.
    DictationPhase state = DictationPhase::Idle;
    std::optional<DictationErrorKind> error_kind;
    // Optional here, but a plain required bool in DictationResult.
    std::optional<bool> raw_fallback;
    bool enabled = false;
};

// "dictation-partial".
struct DictationPartial {
    std::string text;
    bool is_final_segment = false;
};

// "dictation-done".
struct DictationResult {
    std::string text;
    bool raw_fallback = false;
    bool injected = false;
    // Written as null when absent; when read, a missing `stt` or `cleanup` becomes 0.
    std::optional<LatencyMs> latency_ms;
};

// "dictation-error".
struct DictationErrorEvent {
    // Defaults to Offline, so a default-built event reports an offline error.
    DictationErrorKind kind = DictationErrorKind::Offline;
    // Written as null when absent.
    std::optional<std::string> detail;
};

// The first text frame of every dictation session; the four context keys
// are always written, null when unknown.
struct DictationStartFrame {
    // A required key with a fixed default, so every frame built from this record carries
    // "type":"start" unless it is overwritten.
    std::string type = "start";
    // 0 until it is set.
    std::uint32_t sample_rate = 0;
    std::string language;
    std::optional<std::string> app_bundle_id;
    std::optional<std::string> app_name;
    std::optional<std::string> context_text;
    std::optional<std::string> context_kind;
};

}  // namespace velmaris::records

// Each description lists the keys in declared order, which is the compact write order; `required`
// keys must be present when read, while `optional` ones may be missing or null.
VEL_DESCRIBE_RECORD(velmaris::records::ModelDownloadProgress, "ModelDownloadProgress",
                    required("model_id", &S::model_id), required("kind", &S::kind),
                    required("progress", &S::progress), required("downloaded_bytes", &S::downloaded_bytes),
                    required("total_bytes", &S::total_bytes), required("status", &S::status),
                    optional("error", &S::error));
// The only camelCase key among these payloads, although the member itself stays meeting_id.
VEL_DESCRIBE_RECORD(velmaris::records::ActionItemsExtractedPayload, "ActionItemsExtractedPayload",
                    required("count", &S::count), required("items", &S::items),
                    required("meetingId", &S::meeting_id));
VEL_DESCRIBE_RECORD(velmaris::records::DueItemCounts, "DueItemCounts", required("overdue", &S::overdue),
                    required("due_today", &S::due_today));
VEL_DESCRIBE_RECORD(velmaris::records::SchoolSyncCounts, "SchoolSyncCounts", required("schools", &S::schools),
                    required("terms", &S::terms), required("courses", &S::courses),
                    required("instructors", &S::instructors), required("classes", &S::classes),
                    required("class_exceptions", &S::class_exceptions),
                    required("class_alarm_log", &S::class_alarm_log), required("folders", &S::folders));
// These strings are what the page sees for each phase, so renaming one changes what is sent.
VEL_DESCRIBE_ENUM(velmaris::records::DictationPhase, "DictationPhase",
                  {velmaris::records::DictationPhase::Idle, "idle"},
                  {velmaris::records::DictationPhase::Listening, "listening"},
                  {velmaris::records::DictationPhase::Correcting, "correcting"},
                  {velmaris::records::DictationPhase::Done, "done"},
                  {velmaris::records::DictationPhase::Error, "error"});
VEL_DESCRIBE_ENUM(velmaris::records::DictationErrorKind, "DictationErrorKind",
                  {velmaris::records::DictationErrorKind::MicPermission, "mic_permission"},
                  {velmaris::records::DictationErrorKind::Accessibility, "accessibility"},
                  {velmaris::records::DictationErrorKind::Offline, "offline"},
                  {velmaris::records::DictationErrorKind::SignedOut, "signed_out"});
// `optional_omitted` drops the key when it is empty, whereas `optional` elsewhere writes null.
VEL_DESCRIBE_RECORD(velmaris::records::DictationState, "DictationState", required("state", &S::state),
                    optional_omitted("error_kind", &S::error_kind),
                    optional_omitted("raw_fallback", &S::raw_fallback), required("enabled", &S::enabled));
VEL_DESCRIBE_RECORD(velmaris::records::DictationPartial, "DictationPartial", required("text", &S::text),
                    required("is_final_segment", &S::is_final_segment));
VEL_DESCRIBE_RECORD(velmaris::records::DictationResult, "DictationResult", required("text", &S::text),
                    required("raw_fallback", &S::raw_fallback), required("injected", &S::injected),
                    optional("latency_ms", &S::latency_ms));
VEL_DESCRIBE_RECORD(velmaris::records::DictationErrorEvent, "DictationErrorEvent", required("kind", &S::kind),
                    optional("detail", &S::detail));
// The key order here is the frame's written order: type first, then sample_rate and language.
VEL_DESCRIBE_RECORD(velmaris::records::DictationStartFrame, "DictationStartFrame", required("type", &S::type),
                    required("sample_rate", &S::sample_rate), required("language", &S::language),
                    optional("app_bundle_id", &S::app_bundle_id), optional("app_name", &S::app_name),
                    optional("context_text", &S::context_text), optional("context_kind", &S::context_kind));
