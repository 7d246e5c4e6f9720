// Small answers and event payloads of the library and settings commands,
// each written with its keys in declared order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/record.hpp"

namespace velmaris::api {

// {message, status}: the deletion's answer.
struct MessageStatus {
    // Sent as `message`, before `status`.
    std::string message;
    std::string status;
};

// {status, message}: the configuration saves' answer.
struct StatusMessage {
    // Sent as `status`, before `message`, the reverse of MessageStatus.
    std::string status;
    std::string message;
};

struct MessageOnly {
    std::string message;
};

// One folder of the folder list.
struct FolderInfo {
    std::string id;
    std::string name;
    std::string tag;
    // Defaults to 0 and is written as `position`.
    std::int32_t position = 0;
    std::optional<std::string> color;
    std::string created_at;  // +00:00 form
    std::string updated_at;
    // Defaults to 0 and is written as `meetingCount`.
    std::int64_t meeting_count = 0;
};

struct ModelConfig {
    std::string provider;
    std::string model;
    // Required, unlike the two optional fields after it.
    std::string whisper_model;
    std::optional<std::string> api_key;
    std::optional<std::string> ollama_endpoint;
};

struct TranscriptConfig {
    std::string provider;
    std::string model;
    std::optional<std::string> api_key;
};

struct FinalizationComplete {
    std::string meeting_id;
    // Defaults to false, so a report built without setting it says the finalization failed.
    bool success = false;
    std::uint64_t transcript_count = 0;
    std::optional<std::string> error;  // left out on success
};

}  // namespace velmaris::api

// Each record's keys come out in the order of its required/optional entries, so these two differ
// only in which key leads.
VEL_DESCRIBE_RECORD(velmaris::api::MessageStatus, "MessageStatus", required("message", &S::message),
                    required("status", &S::status));
VEL_DESCRIBE_RECORD(velmaris::api::StatusMessage, "StatusMessage", required("status", &S::status),
                    required("message", &S::message));
VEL_DESCRIBE_RECORD(velmaris::api::MessageOnly, "MessageOnly", required("message", &S::message));
// Keys are camelCase here, while the struct fields are snake_case.
VEL_DESCRIBE_RECORD(velmaris::api::FolderInfo, "FolderInfo", required("id", &S::id), required("name", &S::name),
                    required("tag", &S::tag), required("position", &S::position), optional("color", &S::color),
                    required("createdAt", &S::created_at), required("updatedAt", &S::updated_at),
                    required("meetingCount", &S::meeting_count));
VEL_DESCRIBE_RECORD(velmaris::api::ModelConfig, "ModelConfig", required("provider", &S::provider),
                    required("model", &S::model), required("whisperModel", &S::whisper_model),
                    optional("apiKey", &S::api_key), optional("ollamaEndpoint", &S::ollama_endpoint));
VEL_DESCRIBE_RECORD(velmaris::api::TranscriptConfig, "TranscriptConfig", required("provider", &S::provider),
                    required("model", &S::model), optional("apiKey", &S::api_key));
// Keys stay snake_case here, unlike the other records. `error` uses optional_omitted, matching its
// field note that the key is left out on success.
VEL_DESCRIBE_RECORD(velmaris::api::FinalizationComplete, "FinalizationComplete",
                    required("meeting_id", &S::meeting_id), required("success", &S::success),
                    required("transcript_count", &S::transcript_count), optional_omitted("error", &S::error));
