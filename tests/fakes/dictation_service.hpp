// A fake of the cloud dictation service: a WebSocket server on 127.0.0.1
// that answers the client's frames by a script per connection and records
// everything the client sent.
//
//     FakeDictationService fake({DictationScript::standard("Hello.")});
//     backend_url = fake.base_url();   // "http://127.0.0.1:<port>"
//
// A script reacts to the client's start frames, binary frames, finalize and
// cancel frames: each reaction sends a text, closes with a code or drops the
// TCP connection. The standard script answers start with "started" and
// finalize with "corrected". Also runs as the program velmaris-fake-dictation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "fakes/websocket_fake.hpp"

namespace velmaris::testing {

struct DictationReaction {
    enum class Trigger { Upgrade, Start, Frames, Finalize, Cancel };
    enum class Action { Send, Close, Drop };
    Trigger on = Trigger::Start;
    // Start, Finalize, Cancel: the n-th such frame of the connection (1-based), 0 for every one;
    // Frames: once the connection has received this many binary frames.
    std::size_t nth = 0;
    Action action = Action::Send;
    std::string text;                          // Send
    std::optional<std::uint16_t> close_code;   // Close; none: a close frame without a code
    std::chrono::milliseconds delay{0};        // waited before the action
};

struct DictationScript {
    enum class Upgrade { Accept, Refuse, NeverAnswer };
    Upgrade upgrade = Upgrade::Accept;
    unsigned refuse_status = 401;
    std::vector<DictationReaction> reactions;

    // start → "started"; finalize → "corrected" with the text, raw "hello" and latency 120/30.
    static DictationScript standard(const std::string& corrected = "Hello.");
    // Accepts and answers nothing.
    static DictationScript silent() { return {}; }
    static DictationScript refuse(unsigned status) { return {Upgrade::Refuse, status, {}}; }
    static DictationScript never_answer() { return {Upgrade::NeverAnswer, 0, {}}; }

    DictationScript& on(DictationReaction::Trigger trigger, std::string text, std::size_t nth = 0,
                        std::chrono::milliseconds delay = {});
    DictationScript& close_on(DictationReaction::Trigger trigger, std::optional<std::uint16_t> code, std::size_t nth = 0);
    DictationScript& drop_on(DictationReaction::Trigger trigger, std::size_t nth = 0);
    // {"upgrade":"accept"|"refuse"|"never_answer","status":401,"corrected":"Hello."|null,
    //  "reactions":[{"on":"start|frames|finalize|cancel|upgrade","nth":0,"send":"…"|"close":1000|"drop":true,"delay_ms":0}]}
    static DictationScript from_json(const core::Json& value);
};

std::string corrected_json(const std::string& text, const std::string& raw = "hello");

struct DictationConnectionRecord {
    std::string target;                  // path and query of the upgrade request
    bool upgraded = false;
    std::vector<std::string> texts;      // text frames, in order
    std::vector<std::size_t> frame_sizes;  // binary frames' sizes, in order
    std::size_t audio_bytes = 0;
    std::string audio;                   // every binary frame's bytes, in order
    std::vector<std::string> log;        // "text:<frame>" / "binary:<size>" in arrival order
    bool client_closed = false;
    std::optional<std::uint16_t> client_close_code;
    bool ended = false;
};

class FakeDictationService : public WebSocketFake<DictationScript, DictationConnectionRecord> {
public:
    explicit FakeDictationService(std::vector<DictationScript> scripts = {},
                                  DictationScript fallback = DictationScript::standard());

    // "http://127.0.0.1:<port>", the backend_url the client is given.
    std::string base_url() const;
};

}  // namespace velmaris::testing
