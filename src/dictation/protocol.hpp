// The wire of the cloud dictation service: the stream address built from
// the credentials, the client's frames and the service's text frames.
//
// One utterance: start (text) → "started" → audio (binary, 3200 bytes each)
// → finalize (text) → "corrected"; or cancel → "cancelled". The service may
// send "partial", "final" and "error" frames at any time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "core/result.hpp"
#include "records/command_args.hpp"
#include "records/event_payloads.hpp"
#include "records/issue_feed_records.hpp"

namespace velmaris::dictation {

inline constexpr std::string_view kFinalizeFrame = R"({"type":"finalize"})";
inline constexpr std::string_view kCancelFrame = R"({"type":"cancel"})";
inline constexpr std::uint32_t kServiceSampleRate = 16000;
inline constexpr std::string_view kUpstreamUnavailable = "UPSTREAM_UNAVAILABLE";

// One text frame of the service.
struct ServerFrame {
    std::string type;
    std::optional<std::string> text;
    std::optional<std::string> raw;
    std::optional<std::string> code;
    std::optional<std::string> detail;
    std::optional<records::LatencyMs> latency_ms;
};

// Reads one frame; a missing `type`, a doubled key or a mistyped value refuses it.
core::Result<ServerFrame> read_server_frame(std::string_view text);

// Every byte but A–Z, a–z, 0–9 and "-._~" as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// backend_url without trailing "/", https→wss, http→ws, then
// "/api/v1/dictation/stream?x-api-key=<key>&authorization=Bearer%20<jwt>".
std::string stream_url(const records::AuthConfig& auth);

// The start frame's JSON text; absent optional keys are left out.
std::string start_frame_text(const records::DictationStartFrame& frame);

}  // namespace velmaris::dictation

VEL_DESCRIBE_RECORD(velmaris::dictation::ServerFrame, "ServerFrame", required("type", &S::type),
                    optional("text", &S::text), optional("raw", &S::raw), optional("code", &S::code),
                    optional("detail", &S::detail), optional("latency_ms", &S::latency_ms));
