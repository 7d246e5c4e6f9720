// A dictation session against the fake service: the frames on the wire, the
// endings of an utterance and of the connection, the time limits.
#include <gtest/gtest.h>

#include "dictation_fixture.hpp"

namespace velmaris::testing {
namespace {
using namespace std::chrono_literals;
using Trigger = DictationReaction::Trigger;

// The start frame sent when no app name or other optional field is known.
constexpr const char* kStartFrame = R"({"type":"start","sample_rate":16000,"language":"en"})";

// Wraps the start and stop commands and the wait for "dictation-done". `done()` returns the
// payload of the latest done event.
class DictationSession : public DictationTest {
protected:
    void start() { ASSERT_TRUE(h.invoke("dictation_start").ok); }
    void stop() { ASSERT_TRUE(h.invoke("dictation_stop").ok); }
    bool wait_done() { return h.wait_for_event("dictation-done", 5s); }
    core::Json done() { return h.events("dictation-done").back().payload; }
};

// `speak(12)` produces 7680 bytes, which fill two 3200-byte frames and leave 1280 bytes. Those are
// never sent, because stop goes straight to finalize. The token "a+b/c=" appears percent-encoded
// in the connection target.
TEST_F(DictationSession, StreamsFullFramesAfterStartedAndDeliversTheCorrectedText) {
    FakeDictationService fake({DictationScript::standard("Hello there.")});
    sign_in(fake, "a+b/c=");
    enable();
    start();
    // Waits for the start frame to arrive, so the audio follows it.
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && !c[0].texts.empty(); }));
    speak(12);  // 12 × 640 bytes: two whole frames and 1280 bytes that never make a frame
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c[0].frame_sizes.size() == 2; }));
    stop();
    ASSERT_TRUE(wait_done());

    const auto record = fake.connections()[0];
    EXPECT_EQ(record.target, "/api/v1/dictation/stream?x-api-key=key&authorization=Bearer%20a%2Bb%2Fc%3D");
    EXPECT_EQ(record.texts, (std::vector<std::string>{kStartFrame, R"({"type":"finalize"})"}));
    EXPECT_EQ(record.frame_sizes, (std::vector<std::size_t>{3200, 3200}));
    EXPECT_EQ(record.log.back(), R"(text:{"type":"finalize"})");
    // A constant 0.25 in both channels arrives as 0.25 × 32767, truncated.
    EXPECT_EQ(static_cast<unsigned char>(record.audio[0]) | (static_cast<unsigned char>(record.audio[1]) << 8), 8191);

    EXPECT_EQ(done(), core::Json::parse(R"({"text":"Hello there.","raw_fallback":false,"injected":true,)"
                                        R"("latency_ms":{"stt":120,"cleanup":30}})"));
    ASSERT_TRUE(wait_phase("idle"));
    EXPECT_EQ(phases(), (std::vector<std::string>{"listening", "correcting", "done", "idle"}));
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(dictation::session::recent_dictations().size(), 1u);
    EXPECT_EQ(dictation::session::recent_dictations()[0].text, "Hello there.");
}

// The service answers the start after 400 ms. The two frames from `speak(10)` (exactly 6400 bytes)
// and the finalize are held back until then and leave in their original order.
TEST_F(DictationSession, AudioAndFinalizeBeforeStartedAreHeldBackInOrder) {
    DictationScript slow;
    slow.on(Trigger::Start, R"({"type":"started"})", 0, 400ms);
    slow.on(Trigger::Finalize, corrected_json("Late start."));
    FakeDictationService fake({slow});
    sign_in(fake);
    enable();
    start();
    speak(10);  // two frames while the service has not answered
    stop();
    ASSERT_TRUE(wait_done());
    const auto log = fake.connections()[0].log;
    EXPECT_EQ(log, (std::vector<std::string>{std::string("text:") + kStartFrame, "binary:3200", "binary:3200",
                                             R"(text:{"type":"finalize"})"}));
    EXPECT_EQ(done()["text"], "Late start.");
}

// A cancel sends a cancel frame and goes from listening straight to idle without correcting. It
// also stops the microphone stream.
TEST_F(DictationSession, CancelTellsTheServiceAndReturnsToIdle) {
    FakeDictationService fake({DictationScript::standard().on(Trigger::Cancel, R"({"type":"cancelled"})")});
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && !c[0].texts.empty(); }));
    ASSERT_TRUE(h.invoke("dictation_cancel").ok);
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c[0].texts.size() == 2; }));
    EXPECT_EQ(fake.connections()[0].texts[1], R"({"type":"cancel"})");
    EXPECT_EQ(phases(), (std::vector<std::string>{"listening", "idle"}));
    EXPECT_FALSE(dictation::session::mic_stream_running());
}

// How an utterance ends when the service misbehaves.
struct Ending {
    // Also used as the generated test name.
    const char* name;
    DictationScript script;
    bool finalize;             // the user stops (finalize sent) before the ending
    const char* error_kind;    // nullptr: the session finishes instead
    const char* detail;        // expected error detail (prefix), or the finished text
    bool raw_fallback = false;
};

// Runs the session test once for each row of the endings table.
class DictationEndings : public DictationSession, public ::testing::WithParamInterface<Ending> {};

// Builds a script that answers the start frame with "started" and then adds the reactions given by
// `more`.
DictationScript started_then(std::function<void(DictationScript&)> more) {
    DictationScript s;
    s.on(Trigger::Start, R"({"type":"started"})");
    more(s);
    return s;
}

// Waits until the connection is either upgraded or ended, since refused connections end without an
// upgrade. `speak(5)` produces exactly one 3200-byte frame, which triggers the Frames reactions.
// An error ending must report its kind and detail prefix, reach the error phase, and emit no done
// event.
TEST_P(DictationEndings, ReportsTheRightKindOrFallsBackToTheSegments) {
    const auto& ending = GetParam();
    FakeDictationService fake({ending.script});
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && (c[0].upgraded || c[0].ended); }));
    speak(5);
    if (ending.finalize) stop();
    if (ending.error_kind) {
        ASSERT_TRUE(wait_error());
        const auto error = errors().back();
        EXPECT_EQ(error["kind"], ending.error_kind);
        EXPECT_TRUE(error["detail"].get<std::string>().starts_with(ending.detail)) << error;
        ASSERT_TRUE(wait_phase("error"));
        EXPECT_TRUE(h.events("dictation-done").empty());
    } else {
        ASSERT_TRUE(wait_done());
        EXPECT_EQ(done()["text"], ending.detail);
        EXPECT_EQ(done()["raw_fallback"], ending.raw_fallback);
        EXPECT_TRUE(errors().empty());
    }
}

// HTTP 401 or 403 and close code 1008 map to signed_out. HTTP 500, UPSTREAM_UNAVAILABLE, other
// close codes and a dropped connection map to offline. Any other error code lets the session go
// on.
INSTANTIATE_TEST_SUITE_P(
    Table, DictationEndings,
    ::testing::Values(
        Ending{"Refused401", DictationScript::refuse(401), false, "signed_out", "dictation WS connect failed: "},
        Ending{"Refused403", DictationScript::refuse(403), false, "signed_out", "dictation WS connect failed: "},
        Ending{"Refused500", DictationScript::refuse(500), false, "offline", "dictation WS connect failed: "},
        Ending{"UpstreamUnavailable",
               started_then([](auto& s) {
                   s.on(Trigger::Frames, R"({"type":"error","code":"UPSTREAM_UNAVAILABLE","detail":"stt down"})", 1);
               }),
               false, "offline", "stt down"},
        Ending{"OtherErrorCodeGoesOn",
               started_then([](auto& s) {
                   s.on(Trigger::Frames, R"({"type":"error","code":"RATE_LIMITED","detail":"slow down"})", 1);
                   s.on(Trigger::Finalize, corrected_json("Still here."));
               }),
               true, nullptr, "Still here."},
        Ending{"Close1008BeforeFinalize", started_then([](auto& s) { s.close_on(Trigger::Frames, 1008, 1); }), false,
               "signed_out", ""},
        Ending{"Close1000BeforeFinalize", started_then([](auto& s) { s.close_on(Trigger::Frames, 1000, 1); }), false,
               "offline", ""},
        Ending{"Close1011BeforeFinalize", started_then([](auto& s) { s.close_on(Trigger::Frames, 1011, 1); }), false,
               "offline", ""},
        Ending{"DroppedConnection", started_then([](auto& s) { s.drop_on(Trigger::Frames, 1); }), false, "offline", ""},
        Ending{"Close1008AfterFinalizeWithSegments",
               started_then([](auto& s) {
                   // The blank segment is skipped and "world " is trimmed, so the fallback text is
                   // "hello world" with `raw_fallback` true.
                   s.on(Trigger::Frames, R"({"type":"final","text":"hello"})", 1);
                   s.on(Trigger::Frames, R"({"type":"final","text":"   "})", 1);
                   s.on(Trigger::Frames, R"({"type":"final","text":"world "})", 1);
                   s.close_on(Trigger::Finalize, 1008);
               }),
               true, nullptr, "hello world", true},
        Ending{"CorrectedBlankTextUsesRaw",
               started_then([](auto& s) {
                   // Whitespace-only corrected text counts as missing, so "raw" is used.
                   s.on(Trigger::Finalize, R"({"type":"corrected","text":"  ","raw":"raw words"})");
               }),
               true, nullptr, "raw words"},
        Ending{"CorrectedWithoutTextOrRawJoinsSegments",
               started_then([](auto& s) {
                   s.on(Trigger::Frames, R"({"type":"final","text":"one"})", 1);
                   s.on(Trigger::Frames, R"({"type":"final","text":"two"})", 1);
                   // Joining the segments here leaves `raw_fallback` at its default false, unlike
                   // the close-after-finalize row.
                   s.on(Trigger::Finalize, R"({"type":"corrected"})");
               }),
               true, nullptr, "one two"}),
    [](const auto& info) { return std::string(info.param.name); });

// A close with code 1011 before finalize ends as offline and stops the microphone stream.
TEST_F(DictationSession, CloseCodesAreReadFromTheCloseFrame) {
    // The close reason reaches the error detail; the code decides the kind.
    FakeDictationService fake({started_then([](auto& s) { s.close_on(Trigger::Frames, 1011, 1); })});
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && c[0].upgraded; }));
    speak(5);
    ASSERT_TRUE(wait_error());
    EXPECT_EQ(errors().back()["kind"], "offline");
    EXPECT_FALSE(dictation::session::mic_stream_running());
}

// Each block gets its own limits. Shortening the second limit ends an utterance that is never
// finalized. Shortening the third ends a finalized one that gets no corrected reply.
TEST_F(DictationSession, DeadlinesEndSlowUtterances) {
    dictation::session::set_connection_limits({2s, 300ms, 300ms, 540s});
    {
        // No finalize within the utterance limit.
        FakeDictationService fake({DictationScript::standard()});
        sign_in(fake);
        enable();
        start();
        ASSERT_TRUE(wait_error());
        EXPECT_EQ(errors().back(), core::Json::parse(R"({"kind":"offline","detail":"utterance timed out"})"));
    }
    // Clears the session state left by the previous block so it cannot affect the next one.
    reset_dictation_process_state();
    dictation::session::set_connection_limits({2s, 30s, 300ms, 540s});
    {
        // No "corrected" after the finalize and nothing heard: an error.
        FakeDictationService fake({started_then([](auto&) {})});
        sign_in(fake);
        enable();
        const auto before = errors().size();
        start();
        ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && c[0].upgraded; }));
        stop();
        ASSERT_TRUE(h.wait_for_event("dictation-error", 3s));
        ASSERT_TRUE(wait_phase("error", 3s));
        ASSERT_GT(errors().size(), before);
        EXPECT_EQ(errors().back(), core::Json::parse(R"({"kind":"offline","detail":"no transcript received"})"));
    }
    reset_dictation_process_state();
    {
        // With final segments the utterance falls back to them.
        FakeDictationService fake({started_then(
            [](auto& s) { s.on(Trigger::Frames, R"({"type":"final","text":"kept words"})", 1); })});
        sign_in(fake);
        enable();
        start();
        ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && c[0].upgraded; }));
        speak(5);
        // Gives the final segment time to arrive before the finalize.
        std::this_thread::sleep_for(100ms);
        stop();
        ASSERT_TRUE(wait_done());
        EXPECT_EQ(done()["text"], "kept words");
        EXPECT_EQ(done()["raw_fallback"], true);
        // Treats a missing `latency_ms` and a null one alike; neither is expected after a
        // fallback.
        EXPECT_EQ(done().contains("latency_ms") ? done()["latency_ms"] : core::Json(), core::Json());
    }
}

TEST_F(DictationSession, AConnectionThatNeverAnswersTimesOut) {
    // The reported detail keeps its own wording and does not reflect the 300 ms set here.
    dictation::session::set_connection_limits({300ms, 130s, 15s, 540s});
    FakeDictationService fake({DictationScript::never_answer()});
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(wait_error());
    EXPECT_EQ(errors().back(),
              core::Json::parse(R"({"kind":"offline","detail":"dictation WS connect timed out after 10s"})"));
}

// With a short fourth limit, the warm connection left idle after the utterance is closed by the
// client with code 1000.
TEST_F(DictationSession, IdleWarmConnectionIsClosedByTheClient) {
    dictation::session::set_connection_limits({2s, 130s, 15s, 300ms});
    FakeDictationService fake({DictationScript::standard()});
    sign_in(fake);
    enable();
    start();
    stop();
    ASSERT_TRUE(wait_done());
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c[0].client_closed; }, 3s));
    EXPECT_EQ(fake.connections()[0].client_close_code, 1000);
}

// One warm connection serves both utterances. After the second start, the service first replays a
// corrected and a final from the cancelled one, then confirms 150 ms later. Those stale frames
// must not complete the second utterance.
TEST_F(DictationSession, ALateReplyNeverCompletesTheNextUtterance) {
    DictationScript script;
    script.on(Trigger::Start, R"({"type":"started"})", 1);
    // The reply to the first (cancelled) utterance arrives after the second start frame…
    script.on(Trigger::Start, R"({"type":"corrected","text":"LATE"})", 2);
    script.on(Trigger::Start, R"({"type":"final","text":"stale"})", 2);
    // …and only then does the service confirm the second one.
    script.on(Trigger::Start, R"({"type":"started"})", 2, 150ms);
    script.on(Trigger::Finalize, corrected_json("Second."));
    FakeDictationService fake({script});
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && !c[0].texts.empty(); }));
    ASSERT_TRUE(h.invoke("dictation_cancel").ok);
    start();
    stop();
    ASSERT_TRUE(wait_done());
    // Leaves time for a duplicate done event to show up before counting them.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(h.events("dictation-done").size(), 1u);
    EXPECT_EQ(done()["text"], "Second.");
    EXPECT_EQ(fake.connections().size(), 1u);  // the warm connection served both
}

// Both a null auth and an absent one clear the credentials and close the warm connection with
// 1000. The next start fails as signed_out without opening a new connection.
TEST_F(DictationSession, ClearingTheCredentialsClosesTheWarmConnection) {
    FakeDictationService fake({DictationScript::standard()});
    sign_in(fake);
    enable();
    start();
    stop();
    ASSERT_TRUE(wait_done());
    ASSERT_TRUE(wait_phase("idle"));
    for (const auto& args : {core::Json{{"auth", nullptr}}, core::Json::object()}) {
        ASSERT_TRUE(h.invoke("dictation_set_auth", args).ok);
    }
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c[0].client_closed; }, 3s));
    EXPECT_EQ(fake.connections()[0].client_close_code, 1000);
    start();
    ASSERT_TRUE(wait_error());
    EXPECT_EQ(errors().back(), core::Json::parse(R"({"kind":"signed_out","detail":"no credentials set"})"));
    EXPECT_EQ(fake.connections().size(), 1u);
}

// A different token closes the old connection, and the next utterance opens a second one carrying
// the new token.
TEST_F(DictationSession, NewCredentialsMeanANewConnection) {
    FakeDictationService fake;
    sign_in(fake, "first");
    enable();
    start();
    stop();
    ASSERT_TRUE(wait_done());
    ASSERT_TRUE(wait_phase("idle"));
    sign_in(fake, "second");
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c[0].client_closed; }, 3s));
    start();
    stop();
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return c.size() == 2 && c[1].texts.size() == 2; }));
    EXPECT_TRUE(fake.connections()[1].target.ends_with("Bearer%20second"));
}

// Without enabling, a start creates no phase and no connection. A second start while listening
// adds nothing. A toggle while correcting is ignored, and only the first three phases are checked
// because idle may or may not follow yet.
TEST_F(DictationSession, StartIsRefusedWhileDisabledOrAlreadyListening) {
    FakeDictationService fake;
    sign_in(fake);
    start();
    EXPECT_TRUE(phases().empty());
    EXPECT_TRUE(fake.connections().empty());
    enable();
    start();
    start();
    EXPECT_EQ(phases(), (std::vector<std::string>{"listening"}));
    ASSERT_TRUE(h.invoke("dictation_toggle").ok);  // listening → correcting
    ASSERT_TRUE(h.invoke("dictation_toggle").ok);  // correcting: nothing
    ASSERT_TRUE(wait_done());
    const auto seen = phases();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
              (std::vector<std::string>{"listening", "correcting", "done"}));
}

// A failing microphone reports mic_permission with the device's message. The connection that was
// already opened receives a cancel as its second text frame.
TEST_F(DictationSession, AMicrophoneThatFailsCancelsTheUtterance) {
    backend->fail_play("mic", "device busy");
    FakeDictationService fake;
    sign_in(fake);
    enable();
    start();
    ASSERT_TRUE(wait_error());
    EXPECT_EQ(errors().back(),
              core::Json::parse(R"({"kind":"mic_permission","detail":"failed to start mic stream: device busy"})"));
    ASSERT_TRUE(fake.wait_until([](const auto& c) { return !c.empty() && c[0].texts.size() == 2; }));
    EXPECT_EQ(fake.connections()[0].texts[1], R"({"type":"cancel"})");
}

}  // namespace
}  // namespace velmaris::testing
