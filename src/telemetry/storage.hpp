// The telemetry event queue: one in-memory list of TelemetryEvent for the
// process, mirrored in `telemetry-queue.json` after every change (written
// atomically), bounded at 1000 events by dropping the oldest. Loading drops
// events older than 30 days; the sync manager marks sent events as synced and
// prunes synced events older than 7 days.
//
// Also the event record itself (`TelemetryEvent`, its type and severity sets)
// and the queue file's form (`PersistedQueue`). Log target
// app_lib::telemetry::storage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/models.hpp"
#include "database/models_json.hpp"
#include "records/command_results.hpp"

namespace velmaris::telemetry {

enum class TelemetryEventType {
    OllamaStartFailed, OllamaHealthCheckFailed, OllamaModelDownloadFailed, OllamaModelDownloadCompleted,
    OllamaOrphanDetected, OllamaConnectionTimeout, ModelLoadFailed, ModelInferenceFailed, ModelNotFound,
    EmbeddingGenerationFailed, AudioDeviceError, RecordingStartFailed, RecordingStopFailed, TranscriptionFailed,
    DatabaseMigrationFailed, DatabaseConnectionFailed, DatabaseQueryFailed, ApiRequestFailed, NetworkTimeout,
    SyncFailed, AppStarted, AppCrashRecovered, UpdateCheckFailed, UpdateInstallFailed, FeatureUsed, GenericError,
};

enum class TelemetrySeverity { Debug, Info, Warning, Error, Critical };

using database::DateTimeUtc;

struct TelemetryEvent {
    std::string id;
    DateTimeUtc timestamp;
    TelemetryEventType event_type = TelemetryEventType::GenericError;
    TelemetrySeverity severity = TelemetrySeverity::Info;
    std::string message;
    std::optional<std::string> error_code;
    std::optional<std::string> component;
    std::map<std::string, std::string> context;
    std::optional<std::string> stack_trace;
    std::string app_version;
    std::string platform;
    std::optional<std::string> platform_version;
    std::optional<std::string> architecture;
    bool synced = false;
    std::uint32_t sync_attempts = 0;

    // A fresh event of this program: a new id, now, the application version
    // and the real operating system ("linux", its kernel release, the machine).
    static TelemetryEvent make(TelemetryEventType type, TelemetrySeverity severity, std::string message);
    TelemetryEvent& with_context(std::string key, std::string value);
};

// The snake_case name of an event type ("sync_failed").
std::string_view event_type_name(TelemetryEventType type);
// The page's free type text, lower-cased with full Unicode case mapping;
// anything that names no type (and "generic_error") gives GenericError.
TelemetryEventType event_type_from_text(std::string_view text);

struct PersistedQueue {
    std::vector<TelemetryEvent> events;
    std::optional<std::string> last_modified;
};

using records::QueueStats;  // oldest_event: the earliest timestamp as "…Z", null for an empty queue

inline constexpr std::size_t kQueueBound = 1000;
inline constexpr std::int64_t kLoadAgeLimitSeconds = 2'592'000;
inline constexpr std::int64_t kSyncedAgeLimitSeconds = 604'800;

class TelemetryQueue {
public:
    // Never fails: a missing, unreadable or unparsable file gives an empty queue.
    static TelemetryQueue load(std::filesystem::path file, DateTimeUtc now = DateTimeUtc::now());

    void persist() const;
    void push(TelemetryEvent event);
    std::vector<TelemetryEvent> unsynced_events() const;
    void mark_synced(const std::vector<std::string>& ids);
    void prune_synced(DateTimeUtc now = DateTimeUtc::now());
    QueueStats stats() const;
    void clear();

    const std::vector<TelemetryEvent>& events() const { return events_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::vector<TelemetryEvent> events_;
    std::filesystem::path file_;
};

// TELEMETRY_QUEUE: the queue of the process behind its readers-writer lock,
// created on first use from queue_file_path().
struct SharedQueue {
    mutable std::shared_mutex lock;
    TelemetryQueue queue;
};
SharedQueue& telemetry_queue();

// Start-up: records `telemetry-queue.json` in the application-data folder
// (the first call wins), loads it and installs it unless a queue is already
// installed.
void telemetry_queue_path(const std::filesystem::path& app_data_dir);

// The recorded path, else the fallback folder of file_paths.hpp.
std::filesystem::path queue_file_path();

}  // namespace velmaris::telemetry

VEL_DESCRIBE_ENUM(velmaris::telemetry::TelemetryEventType, "TelemetryEventType",
                  {velmaris::telemetry::TelemetryEventType::OllamaStartFailed, "ollama_start_failed"},
                  {velmaris::telemetry::TelemetryEventType::OllamaHealthCheckFailed, "ollama_health_check_failed"},
                  {velmaris::telemetry::TelemetryEventType::OllamaModelDownloadFailed, "ollama_model_download_failed"},
                  {velmaris::telemetry::TelemetryEventType::OllamaModelDownloadCompleted,
                   "ollama_model_download_completed"},
                  {velmaris::telemetry::TelemetryEventType::OllamaOrphanDetected, "ollama_orphan_detected"},
                  {velmaris::telemetry::TelemetryEventType::OllamaConnectionTimeout, "ollama_connection_timeout"},
                  {velmaris::telemetry::TelemetryEventType::ModelLoadFailed, "model_load_failed"},
                  {velmaris::telemetry::TelemetryEventType::ModelInferenceFailed, "model_inference_failed"},
                  {velmaris::telemetry::TelemetryEventType::ModelNotFound, "model_not_found"},
                  {velmaris::telemetry::TelemetryEventType::EmbeddingGenerationFailed, "embedding_generation_failed"},
                  {velmaris::telemetry::TelemetryEventType::AudioDeviceError, "audio_device_error"},
                  {velmaris::telemetry::TelemetryEventType::RecordingStartFailed, "recording_start_failed"},
                  {velmaris::telemetry::TelemetryEventType::RecordingStopFailed, "recording_stop_failed"},
                  {velmaris::telemetry::TelemetryEventType::TranscriptionFailed, "transcription_failed"},
                  {velmaris::telemetry::TelemetryEventType::DatabaseMigrationFailed, "database_migration_failed"},
                  {velmaris::telemetry::TelemetryEventType::DatabaseConnectionFailed, "database_connection_failed"},
                  {velmaris::telemetry::TelemetryEventType::DatabaseQueryFailed, "database_query_failed"},
                  {velmaris::telemetry::TelemetryEventType::ApiRequestFailed, "api_request_failed"},
                  {velmaris::telemetry::TelemetryEventType::NetworkTimeout, "network_timeout"},
                  {velmaris::telemetry::TelemetryEventType::SyncFailed, "sync_failed"},
                  {velmaris::telemetry::TelemetryEventType::AppStarted, "app_started"},
                  {velmaris::telemetry::TelemetryEventType::AppCrashRecovered, "app_crash_recovered"},
                  {velmaris::telemetry::TelemetryEventType::UpdateCheckFailed, "update_check_failed"},
                  {velmaris::telemetry::TelemetryEventType::UpdateInstallFailed, "update_install_failed"},
                  {velmaris::telemetry::TelemetryEventType::FeatureUsed, "feature_used"},
                  {velmaris::telemetry::TelemetryEventType::GenericError, "generic_error"});
VEL_DESCRIBE_ENUM(velmaris::telemetry::TelemetrySeverity, "TelemetrySeverity",
                  {velmaris::telemetry::TelemetrySeverity::Debug, "debug"},
                  {velmaris::telemetry::TelemetrySeverity::Info, "info"},
                  {velmaris::telemetry::TelemetrySeverity::Warning, "warning"},
                  {velmaris::telemetry::TelemetrySeverity::Error, "error"},
                  {velmaris::telemetry::TelemetrySeverity::Critical, "critical"});
VEL_DESCRIBE_RECORD(velmaris::telemetry::TelemetryEvent, "TelemetryEvent", required("id", &S::id),
                    required("timestamp", &S::timestamp), required("event_type", &S::event_type),
                    required("severity", &S::severity), required("message", &S::message),
                    optional_omitted("error_code", &S::error_code), optional_omitted("component", &S::component),
                    defaulted("context", &S::context), optional_omitted("stack_trace", &S::stack_trace),
                    required("app_version", &S::app_version), required("platform", &S::platform),
                    optional_omitted("platform_version", &S::platform_version),
                    optional_omitted("architecture", &S::architecture), defaulted("synced", &S::synced),
                    defaulted("sync_attempts", &S::sync_attempts));
VEL_DESCRIBE_RECORD(velmaris::telemetry::PersistedQueue, "PersistedQueue", required("events", &S::events),
                    optional("last_modified", &S::last_modified));
