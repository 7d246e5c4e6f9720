// The streaming session end to end against the fake service: the page's
// commands, the pipeline's push, the pump and its reconnection.
#include <gtest/gtest.h>

#include <thread>

#include "audio/mixed_audio.hpp"
#include "audio/pipeline.hpp"
#include "audio/recording_flags.hpp"
#include "audio/transcription/router.hpp"
#include "cloud_streaming/access_token.hpp"
#include "cloud_streaming/commands.hpp"
#include "cloud_streaming/pump.hpp"
#include "fakes/streaming_service.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "state.hpp"

namespace velmaris::cloud_streaming {
namespace {
using namespace std::chrono_literals;
using testing::FakeStreamingService;
using testing::StreamingConnectionRecord;
using testing::StreamingScript;
using audio::transcription_router::TranscriptionMode;
using Records = std::vector<StreamingConnectionRecord>;

// Both credentials contain SECRET, so TearDown and the error checks can search every output for
// that one marker. The key also holds +, / and =, so the address check can see them
// percent-escaped.
constexpr const char* kKey = "SECRETKEY+/=";
constexpr const char* kToken = "SECRETTOKEN.jwt";

// 4800 samples at 48000 Hz become exactly one 3200-byte frame; the sample
// value tells the windows apart once they arrive as PCM.
std::vector<float> window(int number) { return std::vector<float>(4800, static_cast<float>(number) / 1000.0f); }
// Reads the first sample of a frame as little-endian 16-bit PCM and scales it back to the number
// passed to window. For window(7), 0.007 on a 32767 scale is about 229, and 229 / 32767 × 1000 ≈
// 6.99 rounds to 7.
int window_number(const std::string& frame) {
    // The low byte comes first, and the cast to int16_t after joining the two bytes restores the
    // sign of negative samples.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(frame[0]) | (static_cast<std::uint8_t>(frame[1]) << 8));
    return static_cast<int>(std::lround(value / 32767.0 * 1000.0));
}

// Each test gets its own log capture and headless app. Every test reaches the streaming code
// through the app's commands and the global pipeline, router and recording flag, which is why
// TearDown resets that shared state.
class StreamingSession : public ::testing::Test {
protected:
    // Stops any session and waits for the pumps first, so no pump still writes logs or events
    // while they are scanned. It then puts the route back to Local and clears the recording flag
    // for the next test.
    void TearDown() override {
        stop_cloud_streaming();
        EXPECT_TRUE(wait_for_pumps(15s));
        audio::transcription_router::set_mode(TranscriptionMode::Local);
        audio::is_recording_flag().store(false);
        // Credentials never reach a log line, an error or an event.
        for (const auto& record : logs_.records()) {
            // Scans every captured record, debug lines included, because logs_ captures from Debug
            // up.
            EXPECT_EQ(record.message.find("SECRET"), std::string::npos) << record.message;
        }
        // Only the three connection events are scanned, and each payload is written as compact
        // JSON text before the search.
        for (const auto& name : {kReconnectingEvent, kRestoredEvent, kFailedEvent})
            for (const auto& event : app_.events(name))
                EXPECT_EQ(core::to_compact_text(event.payload).find("SECRET"), std::string::npos);
    }

    // Builds the start command's config. source_sample_rate 48000 matches the windows the tests
    // push, and the service is asked for 16 kHz, as the first test's target shows.
    core::Json config(const FakeStreamingService& fake, std::string meeting = "meeting-1") {
        return core::Json{{"url", fake.url("/v3/ws")}, {"api_key", kKey}, {"jwt", kToken},
                          {"meeting_id", std::move(meeting)}, {"language", "en"}, {"source_sample_rate", 48000}};
    }
    // The 20 s reply limit leaves room for the 10 s connect timeout tested below.
    testing::HeadlessApp::Reply start(const FakeStreamingService& fake, std::string meeting = "meeting-1") {
        return app_.invoke("start_cloud_streaming", core::Json{{"config", config(fake, std::move(meeting))}}, 20s);
    }
    // Polls every 10 ms. The app keeps every event it ever emitted, so count is a running total,
    // not a number of new events.
    bool wait_events(const char* name, std::size_t count, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (app_.events(name).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // The error text must hide both the credentials and the endpoint path with its query. The host
    // and port may still appear, as the refused-start message shows.
    void expect_error_without_secrets(const testing::HeadlessApp::Reply& reply) {
        ASSERT_FALSE(reply.ok);
        const auto text = reply.value.get<std::string>();
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        EXPECT_EQ(text.find("/v3/ws"), std::string::npos) << text;
    }

    // Declared before app_, so it is built first and catches the app's own start-up logs, and it
    // is destroyed after the app.
    testing::LogCapture logs_{core::log::Level::Debug};
    testing::HeadlessApp app_;
};

TEST_F(StreamingSession, SendsWholeFramesAndTerminatesAtStop) {
    FakeStreamingService fake;
    ASSERT_TRUE(start(fake).ok);
    EXPECT_TRUE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
    // 600 ms windows as the pipeline mixes them, and an odd-sized tail.
    for (int i = 0; i < 3; ++i) audio::pipeline::push_mixed_audio(std::vector<float>(28800, 0.25f));
    // Each 28800-sample window is 600 ms, or six 100 ms frames; this tail falls short of a single
    // frame.
    audio::pipeline::push_mixed_audio(std::vector<float>(1000, 0.25f));
    // Waits for exactly one connection holding all 18 frames before stopping, so the stop cannot
    // cut off the last frames.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r.size() == 1 && r[0].frames.size() == 18; }));
    EXPECT_TRUE(app_.invoke("stop_cloud_streaming").ok);
    // The record is read only after the service has seen the connection end, so texts and
    // client_closed are final.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r[0].ended; }));

    const auto record = fake.connections().at(0);
    // The key's +, / and = and the space after Bearer are percent-escaped. The sample rate
    // requested is 16000, although the source runs at 48000.
    EXPECT_EQ(record.target, "/v3/ws?x-api-key=SECRETKEY%2B%2F%3D&authorization=Bearer%20SECRETTOKEN.jwt"
                             "&sample_rate=16000&language=en&speaker_labels=true");
    // 3 × 9600 + 333 samples at 16 kHz: 18 whole frames, the rest is never sent.
    ASSERT_EQ(record.frames.size(), 18u);
    for (const auto& frame : record.frames) EXPECT_EQ(frame.size(), kFrameBytes);
    // The only text message sent in the whole session is the Terminate written at stop.
    EXPECT_EQ(record.texts, std::vector<std::string>{R"({"type":"Terminate"})"});
    EXPECT_TRUE(record.client_closed);
    // After stop the pump exits on its own, and only then does the active query report false.
    EXPECT_TRUE(wait_for_pumps(5s));
    EXPECT_FALSE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
    EXPECT_TRUE(logs_.contains("[cloud_streaming] connecting to " + fake.url("/v3/ws")));
    EXPECT_TRUE(logs_.contains("[cloud_streaming] WS handshake status=101 Switching Protocols"));
}

TEST_F(StreamingSession, AudioMixedDuringTheConnectArrivesFirstAndInOrder) {
    // The upgrade answer is held back 300 ms, so the pushes below land while the start command is
    // still waiting.
    FakeStreamingService fake({StreamingScript::accept().delay_upgrade(300ms)});
    audio::pipeline::push_mixed_audio(window(900));  // before the start: discarded
    std::thread starter([&] { EXPECT_TRUE(start(fake).ok); });
    // A record exists once the client has reached the service, so pushes 1 to 10 happen during the
    // connect.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return !r.empty(); }));
    for (int i = 1; i <= 10; ++i) audio::pipeline::push_mixed_audio(window(i));
    // Start returns only after the upgrade, so windows 11 to 20 are pushed on an open connection.
    starter.join();
    for (int i = 11; i <= 20; ++i) audio::pipeline::push_mixed_audio(window(i));
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r[0].frames.size() >= 20; }));
    const auto frames = fake.connections()[0].frames;
    ASSERT_EQ(frames.size(), 20u);
    // Frame i carries window i + 1: the ten buffered windows come first, in push order, ahead of
    // the live ones, and window 900 never appears.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(window_number(frames[i]), i + 1);
    EXPECT_TRUE(logs_.contains("[cloud_streaming] flushed 10 pre-connection audio chunks (opening)"));
}

TEST_F(StreamingSession, NormalCloseReconnectsAndTheTimelineContinues) {
    // The first connection takes ten frames and then closes normally with 1000. The second sends a
    // turn after its first frame.
    FakeStreamingService fake({StreamingScript::accept().close_after(10, 1000),
                               StreamingScript::accept().send_after(1, testing::turn_json("Welcome back.", {{500, 900}}))});
    ASSERT_TRUE(start(fake).ok);
    for (int i = 0; i < 10; ++i) audio::pipeline::push_mixed_audio(window(i));
    // Restored fires once the second connection is open, and window 11 then gives it the frame
    // that releases its turn.
    ASSERT_TRUE(wait_events(kRestoredEvent, 1));
    audio::pipeline::push_mixed_audio(window(11));
    ASSERT_TRUE(wait_events("transcript-update", 1));

    const auto reconnecting = app_.events(kReconnectingEvent);
    ASSERT_EQ(reconnecting.size(), 1u);
    // A normal close still counts as a lost connection: it causes one reconnect attempt out of
    // four, and the payload carries the meeting id.
    EXPECT_EQ(reconnecting[0].payload, (core::Json{{"meeting_id", "meeting-1"}, {"attempt", 1}, {"max_attempts", 4}}));
    // The test relies on event ids growing in emission order, so reconnecting came before
    // restored.
    EXPECT_LT(reconnecting[0].id, app_.events(kRestoredEvent)[0].id);
    EXPECT_EQ(app_.events(kRestoredEvent)[0].payload, (core::Json{{"meeting_id", "meeting-1"}}));
    const auto update = app_.events("transcript-update")[0].payload;
    EXPECT_EQ(update["text"], "Welcome back.");
    // This is the first update of the session, so it is numbered 0 even though it came on the
    // second connection.
    EXPECT_EQ(update["sequence_id"], 0);
    EXPECT_NEAR(update["audio_start_time"].get<double>(), 1.5, 1e-9);  // 10 frames of 100 ms, then 500 ms
    EXPECT_NEAR(update["audio_end_time"].get<double>(), 1.9, 1e-9);
    EXPECT_EQ(update["speaker_id"], "A");
    EXPECT_TRUE(logs_.contains("[cloud_streaming] close frame: Some(CloseFrame { code: 1000, reason: \"\" })"));
    EXPECT_TRUE(logs_.contains("[cloud_streaming] Transcription route: cloud - connection lost (server closed connection (code 1000)); reconnecting"));
    // The session survives the reconnect and is still reported active.
    EXPECT_TRUE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
}

TEST_F(StreamingSession, RefusedCredentialsEndTheSessionAtOnce) {
    // Giving up during a recording hands the route back to local, unless the
    // meeting is being stopped anyway.
    struct Case {
        // Whether the meeting is marked as stopping before the failure arrives.
        bool stopping;
        TranscriptionMode route_after;
    };
    // Both cases run in the same app, so stored events accumulate across iterations.
    for (const auto& c : {Case{false, TranscriptionMode::Local}, Case{true, TranscriptionMode::Cloud}}) {
        // Code 4401 after the first frame refuses the credentials and ends the session without any
        // retry.
        FakeStreamingService fake({StreamingScript::accept().close_after(1, 4401)});
        const std::string meeting = c.stopping ? "meeting-stopping" : "meeting-running";
        // The route is set to Cloud and recording switched on, so the route change after the
        // failure can be observed.
        audio::transcription_router::set_mode(TranscriptionMode::Cloud);
        audio::is_recording_flag().store(true);
        if (c.stopping) audio::mark_meeting_stopping(meeting);
        // Failed events from the earlier iteration are still stored, so the wait asks for one more
        // than were there.
        const auto failed_before = app_.events(kFailedEvent).size();
        ASSERT_TRUE(start(fake, meeting).ok);
        audio::pipeline::push_mixed_audio(window(1));
        ASSERT_TRUE(wait_events(kFailedEvent, failed_before + 1));
        ASSERT_TRUE(wait_for_pumps(5s));
        EXPECT_EQ(app_.events(kFailedEvent).back().payload,
                  (core::Json{{"meeting_id", meeting}, {"reason", "server closed connection (code 4401)"}}));
        // This list stays empty after both iterations, since neither case tried to reconnect, and
        // each saw a single connection.
        EXPECT_TRUE(app_.events(kReconnectingEvent).empty());
        EXPECT_EQ(fake.connections().size(), 1u);
        EXPECT_EQ(audio::transcription_router::mode(), c.route_after) << meeting;
        EXPECT_FALSE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
        // Unmarked so the stopping mark does not carry into later tests.
        if (c.stopping) audio::unmark_meeting_stopping(meeting);
    }
}

TEST_F(StreamingSession, FourRefusedReconnectsGiveUp) {
    // The first connection closes after one frame with no close code, and all four reconnects are
    // then refused with 503.
    FakeStreamingService fake({StreamingScript::accept().close_after(1, std::nullopt), StreamingScript::refuse(503),
                               StreamingScript::refuse(503), StreamingScript::refuse(503), StreamingScript::refuse(503)});
    ASSERT_TRUE(start(fake).ok);
    const auto lost_at = std::chrono::steady_clock::now();
    audio::pipeline::push_mixed_audio(window(1));
    // The 30 s wait covers the 15 s of back-off plus four refused handshakes.
    ASSERT_TRUE(wait_events(kFailedEvent, 1, 30s));
    // Back-off of 1 + 2 + 4 + 8 seconds before the four attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - lost_at, 15s);

    const auto reconnecting = app_.events(kReconnectingEvent);
    ASSERT_EQ(reconnecting.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reconnecting[i].payload["attempt"], i + 1);
        EXPECT_EQ(reconnecting[i].payload["max_attempts"], 4);
    }
    EXPECT_TRUE(app_.events(kRestoredEvent).empty());
    const auto reason = app_.events(kFailedEvent)[0].payload["reason"].get<std::string>();
    // rfind from position 0 can only match at the start, so this checks the reason's prefix.
    EXPECT_EQ(reason.rfind("cloud reconnect attempts exhausted: opening cloud streaming WebSocket: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("503"), std::string::npos) << reason;
    // One accepted connection plus four refused attempts make five records, with no further retry.
    EXPECT_EQ(fake.connections().size(), 5u);
    for (const char* delay : {"1/4 in 1s", "2/4 in 2s", "3/4 in 4s", "4/4 in 8s"})
        EXPECT_TRUE(logs_.contains(std::string("[cloud_streaming] Transcription route: cloud - reconnect attempt ") + delay));
    // The first close carried no frame, and it is logged as None.
    EXPECT_TRUE(logs_.contains("[cloud_streaming] close frame: None"));
}

TEST_F(StreamingSession, AReconnectSignsInWithTheRenewedToken) {
    // The first connection ends with 1006, which, unlike 4401, leads to a reconnect.
    FakeStreamingService fake({StreamingScript::accept().close_after(1, 1006), StreamingScript::accept()});
    ASSERT_TRUE(start(fake).ok);
    // Renewed while the first connection is still open, so the reconnect must use the new token,
    // not the one given at start.
    renew_access_token("SECRETRENEWED");
    audio::pipeline::push_mixed_audio(window(1));
    ASSERT_TRUE(wait_events(kRestoredEvent, 1));
    const auto records = fake.connections();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].target.find("authorization=Bearer%20SECRETTOKEN.jwt"), std::string::npos);
    // The trailing & checks that the renewed token is the whole parameter value.
    EXPECT_NE(records[1].target.find("authorization=Bearer%20SECRETRENEWED&"), std::string::npos) << records[1].target;
}

TEST_F(StreamingSession, StopDuringTheBackOffEndsQuietly) {
    // The connection is dropped after one frame without a close frame, which the log reports as
    // upstream closed.
    FakeStreamingService fake({StreamingScript::accept().drop_after(1)});
    audio::transcription_router::set_mode(TranscriptionMode::Cloud);
    audio::is_recording_flag().store(true);
    ASSERT_TRUE(start(fake).ok);
    audio::pipeline::push_mixed_audio(window(1));
    ASSERT_TRUE(wait_events(kReconnectingEvent, 1));
    EXPECT_TRUE(logs_.contains("connection lost (upstream closed)"));
    // Stopping while the reconnect waits out its back-off must end the pump with no failure event
    // and no new connection.
    EXPECT_TRUE(app_.invoke("stop_cloud_streaming").ok);
    EXPECT_TRUE(wait_for_pumps(2s));
    EXPECT_TRUE(app_.events(kFailedEvent).empty());
    // Unlike giving up during a running meeting, a stop leaves the route on Cloud.
    EXPECT_EQ(audio::transcription_router::mode(), TranscriptionMode::Cloud);
    EXPECT_EQ(fake.connections().size(), 1u);
}

TEST_F(StreamingSession, FailedStartsLeaveNoSessionAndNameTheCause) {
    // The first start is accepted, and the second start's handshake is refused with 401.
    FakeStreamingService fake({StreamingScript::accept(), StreamingScript::refuse(401)});
    ASSERT_TRUE(start(fake, "meeting-old").ok);
    ASSERT_TRUE(app_.invoke("is_cloud_streaming_active").value.get<bool>());

    // Starting another meeting while one is active first stops the old session and then tries the
    // new connection.
    const auto refused = start(fake, "meeting-new");
    expect_error_without_secrets(refused);
    // The message names the host, port and HTTP status, but not the path or the credentials.
    EXPECT_EQ(refused.value.get<std::string>(), "opening cloud streaming WebSocket: WebSocket upgrade at 127.0.0.1:" +
                                                    std::to_string(fake.port()) + " refused with HTTP 401 Unauthorized");
    EXPECT_TRUE(logs_.contains("[cloud_streaming] session stopped meeting=meeting-old"));
    EXPECT_TRUE(logs_.contains("[cloud_streaming] start failed: opening cloud streaming WebSocket: "));
    // A failed start leaves no session at all, not even the replaced one.
    EXPECT_FALSE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
    // The replaced session ended with the service properly.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r[0].ended; }));
    EXPECT_EQ(fake.connections()[0].texts, std::vector<std::string>{R"({"type":"Terminate"})"});

    // With the service stopped, the connection itself fails, and that error must also stay free of
    // secrets.
    fake.stop();
    expect_error_without_secrets(start(fake));

    auto bad_address = config(fake);
    // An https address is rejected while the request is built, before any connection is made.
    bad_address["url"] = "https://host/v3/ws";
    const auto unparsable = app_.invoke("start_cloud_streaming", core::Json{{"config", bad_address}});
    expect_error_without_secrets(unparsable);
    EXPECT_EQ(unparsable.value.get<std::string>().rfind("building WS client request: ", 0), 0u);

    auto missing = config(fake);
    // Removing a required field makes the config fail to deserialize, and the error names the
    // field.
    missing.erase("language");
    const auto invalid = app_.invoke("start_cloud_streaming", core::Json{{"config", missing}});
    ASSERT_FALSE(invalid.ok);
    EXPECT_NE(invalid.value.get<std::string>().find("missing field `language`"), std::string::npos);
}

TEST_F(StreamingSession, AServerThatNeverAnswersTimesOutAfterTenSeconds) {
    // The service accepts the connection but never answers the upgrade.
    FakeStreamingService fake({StreamingScript::never_answer()});
    const auto started = std::chrono::steady_clock::now();
    const auto reply = start(fake);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    expect_error_without_secrets(reply);
    EXPECT_EQ(reply.value.get<std::string>(), kConnectTimedOut);
    // The start gives up at its 10 s connect limit, and the 12 s bound checks that it does not
    // wait much longer.
    EXPECT_GE(elapsed, 10s);
    EXPECT_LT(elapsed, 12s);
}

TEST_F(StreamingSession, NumberingRestartsWithEverySession) {
    // Messages sent with send_after(0, …) arrive without any audio. The first message is not JSON
    // and is only logged, and the third has the UNKNOWN speaker label.
    FakeStreamingService fake({StreamingScript::accept()
                                   .send_after(0, "not json")
                                   .send_after(0, testing::turn_json("One.", {}))
                                   .send_after(0, testing::turn_json("Two.", {}, "UNKNOWN")),
                               StreamingScript::accept().send_after(1, testing::turn_json("Again.", {}))});
    ASSERT_TRUE(start(fake).ok);
    // Only two updates come from the three messages, since the non-JSON one makes none.
    ASSERT_TRUE(wait_events("transcript-update", 2));
    // A second start replaces the first session. Its script needs one frame before sending its
    // turn, hence the push.
    ASSERT_TRUE(start(fake).ok);
    audio::pipeline::push_mixed_audio(window(1));
    ASSERT_TRUE(wait_events("transcript-update", 3));
    const auto updates = app_.events("transcript-update");
    EXPECT_EQ(updates[0].payload["sequence_id"], 0);
    EXPECT_EQ(updates[1].payload["sequence_id"], 1);
    // The UNKNOWN label becomes a null speaker id.
    EXPECT_TRUE(updates[1].payload["speaker_id"].is_null());
    EXPECT_EQ(updates[2].payload["text"], "Again.");
    // The new session restarts the numbering at 0.
    EXPECT_EQ(updates[2].payload["sequence_id"], 0);
    EXPECT_TRUE(logs_.contains("[cloud_streaming] handle_turn: parsing Turn JSON"));
}

TEST_F(StreamingSession, CaptureChunksReachTheServiceThroughThePipeline) {
    FakeStreamingService fake;
    ASSERT_TRUE(start(fake).ok);
    audio::AudioPipelineManager pipeline;
    audio::ChunkSender capture;
    auto segments = audio::make_channel<audio::AudioChunk>();
    // The pipeline hands its capture sender to the callback, which keeps it so the test can feed
    // chunks; segments.sender is passed as the chunk output and is not read here.
    ASSERT_TRUE(pipeline.start([&](audio::ChunkSender sender) { capture = std::move(sender); }, segments.sender, 48000,
                               std::nullopt, {"Mic", audio::DeviceConnectionType::Wired},
                               {"Out", audio::DeviceConnectionType::Wired}));
    // 1.5 s of a quiet microphone with loud system audio on top of it.
    for (int i = 0; i < 15; ++i) {
        // Both channels get 100 ms chunks at 48 kHz with matching times and indices, one pair per
        // step.
        capture.send(audio::AudioChunk{std::vector<float>(4800, 0.125f), 0.1 * i, static_cast<std::uint64_t>(i), 48000,
                                       audio::DeviceRole::Microphone});
        capture.send(audio::AudioChunk{std::vector<float>(4800, 0.25f), 0.1 * i, static_cast<std::uint64_t>(i), 48000,
                                       audio::DeviceRole::System});
    }
    capture.reset();
    // The flush pushes out the partial last window, which the comment below counts as padded.
    ASSERT_TRUE(pipeline.force_flush());
    ASSERT_TRUE(pipeline.stop());
    // Two full windows and the padded last one: 3 × 600 ms = 18 frames.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r[0].frames.size() == 18; }));
    // Each frame is 100 ms of one level: 375 where both channels sound, 125 or
    // 250 where a window was cut before the other channel's chunk came (that
    // chunk follows in the next window), 0 for the padding of the last one.
    std::vector<int> levels;
    const auto records = fake.connections();
    // Each frame's level is read from its first sample only, which suffices because every chunk
    // holds one constant value.
    for (const auto& frame : records[0].frames) levels.push_back(window_number(frame));
    EXPECT_EQ(levels, (std::vector<int>{375, 375, 375, 375, 375, 125, 375, 375, 375, 375, 375, 250, 375, 375, 375, 375, 0, 0}));
}

TEST_F(StreamingSession, APrivateMeetingGetsNoCloudSession) {
    testing::MigratedDatabase database;
    // The app gets a state backed by the migrated database, so the start command can look the
    // meeting up.
    app_.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{database.manager()}));
    for (const auto& [id, is_private] : {std::pair{"meeting-private", 1}, std::pair{"meeting-shared", 0}}) {
        // Inserts two recording meetings, one private and one shared.
        ASSERT_TRUE(database.pool().execute(
            "INSERT INTO meetings (id, title, created_at, updated_at, folder_path, status, is_private) "
            "VALUES (?, 't', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', NULL, 'recording', ?)",
            std::string(id), is_private));
    }
    FakeStreamingService fake;
    const auto refused = start(fake, "meeting-private");
    // The private meeting is refused before any connection is made, as the empty record list
    // confirms.
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value.get<std::string>(), "Live transcription is off for private meetings: their audio stays on this device");
    EXPECT_TRUE(fake.connections().empty());
    EXPECT_FALSE(app_.invoke("is_cloud_streaming_active").value.get<bool>());
    EXPECT_TRUE(start(fake, "meeting-shared").ok);
    // A meeting the database does not know (yet) is not held back.
    EXPECT_TRUE(start(fake, "meeting-unknown").ok);
}

}  // namespace
}  // namespace velmaris::cloud_streaming
