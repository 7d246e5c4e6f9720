// The streaming pump: the one task that carries a session once it has
// connected. It sends the mixed audio as 100 ms PCM frames, hands the
// service's text messages on as live transcript updates, reconnects a lost
// connection up to four times with back-off (1, 2, 4, 8 s), and reports
// losing, regaining and giving up on the service with the events below.
// Whatever way it ends, it empties the session slot if its own session is
// still installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cloud_streaming/config.hpp"
#include "cloud_streaming/connection.hpp"
#include "cloud_streaming/session_channels.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::cloud_streaming {

inline constexpr const char* kReconnectingEvent = "cloud-transcription-reconnecting";
inline constexpr const char* kRestoredEvent = "cloud-transcription-restored";
inline constexpr const char* kFailedEvent = "cloud-transcription-failed";
inline constexpr std::size_t kFrameBytes = 3200;
inline constexpr int kReconnectAttempts = 4;
inline constexpr const char* kTerminateMessage = R"({"type":"Terminate"})";

struct PumpStart {
    Connection connection;
    framework::App* app = nullptr;
    CloudStreamingConfig config;
    std::string meeting_id;
    std::shared_ptr<SessionChannels> channels;
    std::uint64_t session_id = 0;
    std::uint64_t token_mark = 0;  // access-token renewals seen when the session started
};

// Runs the pump on a thread of its own and returns at once.
void spawn_pump(PumpStart start);
// Runs the pump on the calling thread until it ends.
void cloud_streaming_pump(PumpStart start);

// False when a whole run of digits in the message is 401, 403, 4401 or 4403:
// the credentials were refused, so trying again cannot help.
bool is_retryable_error(std::string_view message);

// Waits until every spawned pump has ended; false when the time-out passed.
bool wait_for_pumps(std::chrono::milliseconds timeout);

}  // namespace velmaris::cloud_streaming
