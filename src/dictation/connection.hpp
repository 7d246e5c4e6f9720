// The connection task: owns one open connection to the dictation service,
// drives one utterance at a time through it and ends utterances that take
// too long. Sessions, the microphone and the runtime reach it only through
// its inbox, where the service's own messages arrive too, so the task
// handles everything in one order on its own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.hpp"
#include "core/result.hpp"
#include "dictation/session_state.hpp"
#include "framework/app.hpp"
#include "net/websocket.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::dictation::session {

struct SocketCommand {
    enum class Kind { Start, Audio, Finalize, Cancel, Shutdown };
    Kind kind = Kind::Cancel;
    TargetApp target;                    // Start
    records::DictationStartFrame frame;  // Start
    std::vector<std::uint8_t> audio;     // Audio

    static SocketCommand of(Kind kind) {
        SocketCommand command;
        command.kind = kind;
        return command;
    }
};

using PumpInput = std::variant<SocketCommand, net::WebSocketMessage>;
using Inbox = core::Channel<PumpInput>;
// The inbox is closed once the task has ended.
using CommandSender = std::shared_ptr<Inbox>;

bool send_command(const CommandSender& sender, SocketCommand command);

// The limits of a connection; tests shorten them.
struct ConnectionLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds utterance{std::chrono::seconds(130)};  // start frame → finalize
    std::chrono::milliseconds finalize{std::chrono::seconds(15)};    // finalize → corrected
    std::chrono::milliseconds idle{std::chrono::seconds(540)};       // no utterance
};
ConnectionLimits connection_limits();
void set_connection_limits(ConnectionLimits limits);

// Opens the service connection. Failure texts: "dictation WS connect failed: …",
// "dictation WS connect timed out after 10s".
core::Result<std::unique_ptr<net::WebSocket>> open_connection(const std::string& url);

// Starts the task on a thread of its own; answers the sender of its inbox.
CommandSender spawn_socket_task(framework::App& app, std::unique_ptr<net::WebSocket> socket);

// Waits until every connection task has ended (tests; after close_warm_socket).
void wait_for_socket_tasks();

}  // namespace velmaris::dictation::session
