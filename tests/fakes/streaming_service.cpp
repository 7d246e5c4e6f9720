/*
 * Gives the streaming fake its script builders and JSON reader, and a per-connection conversation
 * that runs a script step by step. FakeStreamingService hands WebSocketFake a factory, and each
 * connection gets a StreamingConversation built from its index and script. That conversation
 * records what the client sends in the shared State and fires steps as binary frames arrive. Steps
 * run strictly in list order: a step that is not yet due holds back every step after it.
 */
#include "fakes/streaming_service.hpp"

#include "fakes/websocket_fake_impl.hpp"

namespace velmaris::testing {
namespace asio = boost::asio;

// Appends a step and returns the script, so calls can be chained. List order is run order,
// whatever the after_frames values are.
StreamingScript& StreamingScript::send_after(std::size_t frames, std::string text) {
    steps.push_back({frames, StreamingStep::Kind::SendText, std::move(text), std::nullopt});
    return *this;
}

StreamingScript& StreamingScript::close_after(std::size_t frames, std::optional<std::uint16_t> code) {
    steps.push_back({frames, StreamingStep::Kind::Close, {}, code});
    return *this;
}

StreamingScript& StreamingScript::drop_after(std::size_t frames) {
    steps.push_back({frames, StreamingStep::Kind::Drop, {}, std::nullopt});
    return *this;
}

// The default is to accept. The status for "refuse" defaults to 401. A step with none of the keys
// send, close or drop is skipped.
StreamingScript StreamingScript::from_json(const core::Json& value) {
    StreamingScript script;
    const auto upgrade = value.value("upgrade", std::string("accept"));
    if (upgrade == "refuse") script = refuse(value.value("status", 401u));
    else if (upgrade == "never_answer") script = never_answer();
    // The delay is set after the upgrade choice, because refuse() and never_answer() replace the
    // whole script. It applies to every kind of upgrade.
    script.upgrade_delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    for (const auto& step : value.value("steps", core::Json::array())) {
        const auto after = step.value("after_frames", std::size_t{0});
        // send is checked before close, and close before drop, so a step with several of these
        // keys only does the first.
        if (step.contains("send")) script.send_after(after, step["send"].get<std::string>());
        else if (step.contains("close"))
            script.close_after(after, step["close"].is_null() ? std::nullopt
                                                              : std::optional<std::uint16_t>(step["close"].get<std::uint16_t>()));
        else if (step.contains("drop")) script.drop_after(after);
    }
    return script;
}

namespace {
// Runs the script's steps as the client's binary frames come in.
class StreamingConversation {
public:
    StreamingConversation(FakeStreamingService::State& state, std::size_t index, const StreamingScript& script)
        : state_(state), index_(index), script_(script) {}

    // Runs the steps due at zero frames right after the upgrade.
    bool opened(WebSocketPeer& peer) { return run_due_steps(peer); }

    bool received(WebSocketPeer& peer, bool text, std::string data) {
        // Text frames are recorded but do not advance the frame count that steps wait on.
        if (text) {
            state_.record(index_, "text", [&](auto& r) { r.texts.push_back(std::move(data)); });
        } else {
            ++frames_;
            state_.record(index_, "frame", [&](auto& r) { r.frames.push_back(std::move(data)); });
        }
        return run_due_steps(peer);
    }

private:
    // Runs the steps that are due; false once the connection is over.
    bool run_due_steps(WebSocketPeer& peer) {
        // Runs steps while the next one is due. For example, with steps due at 10 and 5, the
        // second waits until the first has run at 10 frames.
        while (next_step_ < script_.steps.size() && script_.steps[next_step_].after_frames <= frames_) {
            const auto& step = script_.steps[next_step_++];
            switch (step.kind) {
            case StreamingStep::Kind::SendText:
                // A failed send ends the conversation just as a close or drop does.
                if (!peer.send_text(step.text)) return false;
                break;
            case StreamingStep::Kind::Close: peer.close(step.close_code); return false;
            case StreamingStep::Kind::Drop: peer.drop(); return false;
            }
        }
        return true;
    }

    FakeStreamingService::State& state_;
    std::size_t index_;
    const StreamingScript& script_;
    std::size_t next_step_ = 0;
    std::size_t frames_ = 0;
};
}  // namespace

// Instantiates the template explicitly for this script and record pair.
template class WebSocketFake<StreamingScript, StreamingConnectionRecord>;

FakeStreamingService::FakeStreamingService(std::vector<StreamingScript> scripts, StreamingScript fallback,
                                           std::optional<TestCertificate> tls)
    : WebSocketFake(std::move(scripts), std::move(fallback)), tls_(tls.has_value()) {
    // The TLS context lives in the shared state and is filled before start() is called. Without a
    // certificate it stays empty and url() gives ws.
    if (tls) {
        auto& context = state_->tls.emplace(asio::ssl::context::tls_server);
        context.use_certificate_chain(asio::buffer(tls->cert_pem));
        context.use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    }
    // The factory captures a raw pointer to the state and makes one conversation per connection,
    // with that connection's index and script.
    start([state = state_.get()](std::size_t index, const StreamingScript& script) {
        return StreamingConversation(*state, index, script);
    });
}

std::string FakeStreamingService::url(const std::string& path_and_query, const std::string& host) const {
    return (tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + path_and_query;
}

std::string turn_json(const std::string& transcript, const std::vector<TurnWordTiming>& words,
                      std::optional<std::string> speaker) {
    // Every word gets the text "w" with its given timings. A missing speaker becomes a JSON null
    // speaker_label.
    core::Json message = {{"type", "Turn"}, {"transcript", transcript}, {"end_of_turn", true},
                          {"turn_is_formatted", true}, {"words", core::Json::array()}};
    for (const auto& word : words)
        message["words"].push_back({{"start", word.start_ms}, {"end", word.end_ms}, {"text", "w"}});
    message["speaker_label"] = speaker ? core::Json(*speaker) : core::Json(nullptr);
    return message.dump();
}

}  // namespace velmaris::testing
