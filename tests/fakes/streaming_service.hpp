// A fake of the cloud streaming transcription service: a WebSocket server on
// 127.0.0.1 (ephemeral port) that speaks the real protocol and follows a
// script per connection, recording everything the client sent.
//
//     FakeStreamingService fake({StreamingScript::accept().send_after(10, turn_json("Hi", {{0, 400}}))
//                                                        .close_after(20, 1000),
//                                StreamingScript::refuse(401)});
//     client connects to fake.url("/stream")
//
// Connection n follows script n; connections past the list follow the
// fallback (accept and stay silent). A script step fires once the client has
// sent at least `after_frames` binary frames on that connection (0: right
// after the upgrade). Also runs as the program velmaris-fake-streaming.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "fakes/test_certificate.hpp"
#include "fakes/websocket_fake.hpp"

namespace velmaris::testing {

struct StreamingStep {
    enum class Kind { SendText, Close, Drop };
    std::size_t after_frames = 0;
    Kind kind = Kind::SendText;
    std::string text;                       // SendText
    std::optional<std::uint16_t> close_code;  // Close; none sends a close frame without payload
};

struct StreamingScript {
    enum class Upgrade { Accept, Refuse, NeverAnswer };
    Upgrade upgrade = Upgrade::Accept;
    unsigned refuse_status = 401;
    std::vector<StreamingStep> steps;
    std::chrono::milliseconds upgrade_delay{0};  // how long the answer to the upgrade takes

    static StreamingScript accept() { return {}; }
    static StreamingScript refuse(unsigned status) { return {Upgrade::Refuse, status, {}, {}}; }
    // Accepts the TCP connection, reads the request and never answers it.
    static StreamingScript never_answer() { return {Upgrade::NeverAnswer, 0, {}, {}}; }

    StreamingScript& delay_upgrade(std::chrono::milliseconds delay) {
        upgrade_delay = delay;
        return *this;
    }
    StreamingScript& send_after(std::size_t frames, std::string text);
    StreamingScript& close_after(std::size_t frames, std::optional<std::uint16_t> code);
    // Ends the TCP connection without a close frame.
    StreamingScript& drop_after(std::size_t frames);

    // {"upgrade":"accept"|"refuse"|"never_answer","status":401,"delay_ms":0,
    //  "steps":[{"after_frames":N,"send":"…"}|{"after_frames":N,"close":1000|null}|{"after_frames":N,"drop":true}]}
    static StreamingScript from_json(const core::Json& value);
};

// What one connection brought.
struct StreamingConnectionRecord {
    std::string target;                   // path and query of the upgrade request
    bool upgraded = false;
    std::vector<std::string> frames;      // binary frames in order
    std::vector<std::string> texts;       // text frames in order
    bool client_closed = false;           // a close frame arrived from the client
    std::optional<std::uint16_t> client_close_code;
    bool ended = false;                   // the connection is over
};

class FakeStreamingService : public WebSocketFake<StreamingScript, StreamingConnectionRecord> {
public:
    // With a certificate the service speaks wss (TLS with that certificate).
    explicit FakeStreamingService(std::vector<StreamingScript> scripts = {},
                                  StreamingScript fallback = StreamingScript::accept(),
                                  std::optional<TestCertificate> tls = std::nullopt);

    // "ws://127.0.0.1:<port>" (wss with TLS) followed by `path_and_query`.
    std::string url(const std::string& path_and_query = "/v3/ws", const std::string& host = "127.0.0.1") const;

private:
    bool tls_ = false;
};

// A finished, formatted turn message as the service sends it.
struct TurnWordTiming {
    double start_ms = 0;
    double end_ms = 0;
};
std::string turn_json(const std::string& transcript, const std::vector<TurnWordTiming>& words,
                      std::optional<std::string> speaker = "A");

}  // namespace velmaris::testing
