// Turning a timetable image into a list of classes through the
// generative-language service: the key choice, the request, the order in
// which the reply is judged, and the conversions of the model's entries
// (English day names to weekday numbers, 12-hour to 24-hour times).
// Nothing is stored. Log target app_lib::api::schedule_import.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "framework/command_registry.hpp"
#include "records/command_results.hpp"
#include "records/issue_feed_records.hpp"

namespace velmaris::api::schedule_import {

inline constexpr std::string_view kModelPath = "/v1beta/models/gemini-2.5-flash-lite:generateContent";

// ---- the service call ----

struct ServiceReply {
    int status = 0;
    std::string body;
    std::optional<std::string> body_error;  // the body could not be read (the time limit passed, …)
};

struct TransportFailure {
    enum class Stage { CreateClient, Send };
    Stage stage = Stage::Send;
    std::string cause;  // never holds the address: the key travels in its query
};

// One POST of `body` to the model path with "?key=<key>". Implementations
// keep the key out of every log line and cause text.
class ExtractionService {
public:
    virtual ~ExtractionService() = default;
    virtual std::expected<ServiceReply, TransportFailure> generate(const std::string& key, const std::string& body) = 0;
};

// What the command runs with: the service and the configured fallback key.
// Placed in managed state at start (tests place their own).
struct ScheduleImportSetup {
    std::shared_ptr<ExtractionService> service;
    std::string fallback_key;
};

// ---- the pieces, in the order the command uses them ----

// The key: `api_key` trimmed when not blank, else the stored "google" key
// trimmed when not blank (a failed lookup counts as none), else the fallback.
std::string choose_key(const std::optional<std::string>& api_key, const database::sql::Pool& pool,
                       const std::string& fallback_key);

// The compact JSON request: instruction, image (standard Base64) and schema.
std::string build_request_body(std::string_view media_type, const std::vector<std::uint8_t>& image);
extern const std::string_view kExtractionInstruction;

// "<code> <reason>", "<code> <unknown status code>" without a standard phrase.
std::string status_text(int status);

std::string base64(const std::vector<std::uint8_t>& bytes);

core::Result<std::uint8_t> day_name_to_weekday(std::string_view day);
core::Result<std::string> parse_12h_time(std::string_view time);
// The first entry that cannot be converted fails the whole list.
core::Result<std::vector<records::ImportedClassEntry>> convert_entries(const records::ExtractedSchedule& schedule);

// The whole import after the argument reading: the answer of the command.
core::Result<std::vector<records::ImportedClassEntry>> import_schedule(ExtractionService& service,
                                                                      const std::string& key,
                                                                      std::string_view media_type,
                                                                      const std::vector<std::uint8_t>& image);

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::api::schedule_import
