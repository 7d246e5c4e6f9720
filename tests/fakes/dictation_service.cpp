/*
 * Builds dictation scripts and runs one conversation per WebSocket connection that replays a
 * script. Scripts are built in code with on, close_on and drop_on, or parsed by from_json. The
 * WebSocketFake base, instantiated here, accepts connections and, through the factory the
 * constructor passes to start(), creates a DictationConversation for each one with its connection
 * index and script. The conversation records each client frame into the shared State and then runs
 * the matching reactions in script order. It reports false once a reaction closes or drops the
 * connection, or once a wait or send fails.
 */
#include "fakes/dictation_service.hpp"

#include "fakes/websocket_fake_impl.hpp"

namespace velmaris::testing {
namespace {
using Trigger = DictationReaction::Trigger;
using Action = DictationReaction::Action;

// Names outside these five give nullopt, and from_json then skips that reaction.
std::optional<Trigger> trigger_named(const std::string& name) {
    if (name == "upgrade") return Trigger::Upgrade;
    if (name == "start") return Trigger::Start;
    if (name == "frames") return Trigger::Frames;
    if (name == "finalize") return Trigger::Finalize;
    if (name == "cancel") return Trigger::Cancel;
    return std::nullopt;
}
}  // namespace

std::string corrected_json(const std::string& text, const std::string& raw) {
    // The latency members are always 120 and 30, whatever the text.
    return core::Json{{"type", "corrected"}, {"text", text}, {"raw", raw}, {"latency_ms", {{"stt", 120}, {"cleanup", 30}}}}
        .dump();
}

// Both reactions use nth 0, so every start and every finalize frame is answered, not only the
// first.
DictationScript DictationScript::standard(const std::string& corrected) {
    DictationScript script;
    script.on(Trigger::Start, R"({"type":"started"})");
    script.on(Trigger::Finalize, corrected_json(corrected));
    return script;
}

// Reactions are appended and later run in insertion order; each builder returns the script so
// calls can be chained.
DictationScript& DictationScript::on(Trigger trigger, std::string text, std::size_t nth, std::chrono::milliseconds delay) {
    reactions.push_back({trigger, nth, Action::Send, std::move(text), std::nullopt, delay});
    return *this;
}

DictationScript& DictationScript::close_on(Trigger trigger, std::optional<std::uint16_t> code, std::size_t nth) {
    reactions.push_back({trigger, nth, Action::Close, {}, code, {}});
    return *this;
}

DictationScript& DictationScript::drop_on(Trigger trigger, std::size_t nth) {
    reactions.push_back({trigger, nth, Action::Drop, {}, std::nullopt, {}});
    return *this;
}

// The upgrade defaults to "accept" and the refuse status to 401. A string "corrected" replaces the
// whole script built so far with standard(corrected), and reactions are appended after that.
DictationScript DictationScript::from_json(const core::Json& value) {
    DictationScript script;
    const auto upgrade = value.value("upgrade", std::string("accept"));
    if (upgrade == "refuse") script = refuse(value.value("status", 401u));
    else if (upgrade == "never_answer") script = never_answer();
    if (value.contains("corrected") && value["corrected"].is_string())
        script = standard(value["corrected"].get<std::string>());
    for (const auto& r : value.value("reactions", core::Json::array())) {
        // A reaction without "on" defaults to start. When several action keys are present, send
        // beats close and close beats drop, and a reaction with none of them adds nothing.
        const auto trigger = trigger_named(r.value("on", std::string("start")));
        if (!trigger) continue;
        const auto nth = r.value("nth", std::size_t{0});
        if (r.contains("send"))
            script.on(*trigger, r["send"].get<std::string>(), nth, std::chrono::milliseconds(r.value("delay_ms", 0)));
        else if (r.contains("close"))
            script.close_on(*trigger, r["close"].is_null() ? std::nullopt : std::optional<std::uint16_t>(r["close"].get<std::uint16_t>()), nth);
        else if (r.contains("drop"))
            script.drop_on(*trigger, nth);
    }
    return script;
}

namespace {
// Runs the script's reactions to the client's frames.
class DictationConversation {
public:
    DictationConversation(FakeDictationService::State& state, std::size_t index, const DictationScript& script)
        : state_(state), index_(index), script_(script) {}

    // The upgrade counts as the first occurrence, so Upgrade reactions with nth 0 or nth 1 both
    // fire.
    bool opened(WebSocketPeer& peer) { return react(peer, Trigger::Upgrade, 1); }

    bool received(WebSocketPeer& peer, bool text, std::string data) {
        if (!text) {
            // The counter rises before reacting, so a Frames reaction with nth 3 fires when the
            // third binary frame arrives, and only then.
            ++frames_;
            state_.record(index_, "frame", [&](auto& r) {
                r.frame_sizes.push_back(data.size());
                r.audio_bytes += data.size();
                r.audio += data;
                r.log.push_back("binary:" + std::to_string(data.size()));
            });
            return react(peer, Trigger::Frames, frames_);
        }
        state_.record(index_, "text", [&](auto& r) {
            r.texts.push_back(data);
            r.log.push_back("text:" + data);
        });
        // Finalize and cancel are matched by exact text, so a frame like {"type":"finalize","x":1}
        // is recorded but triggers nothing. Start is instead detected by parsing, so extra members
        // are allowed.
        if (data == R"({"type":"finalize"})") return react(peer, Trigger::Finalize, ++finalizes_);
        if (data == R"({"type":"cancel"})") return react(peer, Trigger::Cancel, ++cancels_);
        // Parsing is done without exceptions; text that is not JSON is discarded, recorded, and
        // answered with nothing.
        auto parsed = core::Json::parse(data, nullptr, false);
        if (!parsed.is_discarded() && parsed.value("type", std::string()) == "start")
            return react(peer, Trigger::Start, ++starts_);
        return true;
    }

private:
    // Runs the reactions to one trigger; false once the connection is over.
    bool react(WebSocketPeer& peer, Trigger trigger, std::size_t count) {
        for (const auto& r : script_.reactions) {
            if (r.on != trigger) continue;
            if (trigger == Trigger::Frames && r.nth != count) continue;
            // A Frames reaction with nth 0 never fires. For other triggers, nth 0 matches every
            // occurrence, while nth 2 matches only the second start, finalize or cancel.
            if (trigger != Trigger::Frames && r.nth != 0 && r.nth != count) continue;
            // Each matching reaction waits its own delay in turn, so two matching reactions of 100
            // ms each make the second send about 200 ms after the trigger.
            if (!state_.wait_or_stop(r.delay)) return false;
            switch (r.action) {
            case Action::Send:
                if (!peer.send_text(r.text)) return false;
                break;
            // Close and drop end the connection, so reactions listed after them for the same
            // trigger never run.
            case Action::Close: peer.close(r.close_code); return false;
            case Action::Drop: peer.drop(); return false;
            }
        }
        return true;
    }

    FakeDictationService::State& state_;
    std::size_t index_;
    const DictationScript& script_;
    // Each counter is per connection and 1-based once incremented.
    std::size_t starts_ = 0, frames_ = 0, finalizes_ = 0, cancels_ = 0;
};
}  // namespace

// Explicit instantiation, so the template's member definitions from websocket_fake_impl.hpp are
// compiled here for this script and record type.
template class WebSocketFake<DictationScript, DictationConnectionRecord>;

FakeDictationService::FakeDictationService(std::vector<DictationScript> scripts, DictationScript fallback)
    : WebSocketFake(std::move(scripts), std::move(fallback)) {
    // The factory captures the raw State pointer; every conversation writes its records through it
    // with its own connection index.
    start([state = state_.get()](std::size_t index, const DictationScript& script) {
        return DictationConversation(*state, index, script);
    });
}

// The scheme is http even though the client speaks WebSocket, because the client is given this as
// its backend URL.
std::string FakeDictationService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace velmaris::testing
