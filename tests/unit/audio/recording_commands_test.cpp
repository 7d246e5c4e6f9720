/*
 * Drives the recording commands end to end against a fake backend and the shared RecordingFixture:
 * starting, pausing, resuming and stopping through the command dispatcher, the events and database
 * rows each step leaves, and the global flags that guard a recording. A start claims audio
 * capture, creates a meeting row and sets the recording flag; failed starts, stops, fatal device
 * errors, repairs and forced resets are each checked for clearing that state. Other tests cover
 * racing starts and stops, limits on save paths, live transcript history, the speech clock,
 * meeting-end figures and output-device naming.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "audio/devices/platform/fake_backend.hpp"
#include "audio/meeting_end_analytics.hpp"
#include "audio/playback_monitor.hpp"
#include "audio/recording_folders.hpp"
#include "audio/recording_commands.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/recording_start.hpp"
#include "audio/recording_stop.hpp"
#include "audio/transcription/router.hpp"
#include "core/json.hpp"
#include "support/log_capture.hpp"
#include "support/recording_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Two endpoints, Desk Mic and Speakers; Speakers is the default output, and Desk Mic is the
// default input unless with_default_mic is false.
std::shared_ptr<FakeBackend> desk_backend(bool with_default_mic = true) {
    auto backend = std::make_shared<FakeBackend>();
    backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    if (with_default_mic) backend->set_default(DataFlow::Capture, "mic");
    backend->set_default(DataFlow::Render, "spk");
    return backend;
}

class RecordingCommandsTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    // The fixture installs this backend for its lifetime; the no-microphone case below installs a
    // second ScopedBackend of its own.
    std::shared_ptr<FakeBackend> backend = desk_backend();
    ScopedBackend scoped{backend};

    Json start(Json args = Json::object()) { return ok("start_recording_with_devices_and_meeting", std::move(args)); }
    // Stops with an empty save path and requires a null reply.
    void stop() { EXPECT_EQ(ok("stop_recording", Json{{"args", {{"save_path", ""}}}}), Json(nullptr)); }
    std::int64_t meeting_rows() const { return integer("SELECT COUNT(*) FROM meetings"); }
};

TEST_F(RecordingCommandsTest, EightConcurrentStartsOneWins) {
    // The barrier releases all eight threads together so their starts race for the capture claim.
    std::barrier line(8);
    // Each slot starts as a failure, so a thread that never stored a result counts as a loss.
    std::vector<core::Result<RecordingStartResult>> results(8, core::fail("not run"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            line.arrive_and_wait();
            results[i] = start_recording_with_devices_and_meeting(app(), {.meeting_name = "Race " + std::to_string(i)});
        });
    for (auto& t : threads) t.join();
    int won = 0;
    for (const auto& r : results) {
        if (r) {
            ++won;
            continue;
        }
        // Every loser must fail with the already-in-progress message, and exactly one start wins.
        EXPECT_EQ(r.error().message, "Recording already in progress");
    }
    EXPECT_EQ(won, 1);
    settle();
    // settle runs before counting so the winning start's background work has finished; only one
    // meeting row exists.
    EXPECT_EQ(meeting_rows(), 1);
    EXPECT_TRUE(is_recording_flag().load());
}

TEST_F(RecordingCommandsTest, AFailedStartGivesBackTheClaimAndTheRow) {
    struct Case {
        Json args;
        std::string error;
    };
    // Device names must carry an '(input)' or '(output)' suffix and must not be empty; the fourth
    // name is valid but its stream build is made to fail.
    const std::vector<Case> cases = {
        {{{"micDeviceName", "Desk Mic"}},
         "Invalid microphone device 'Desk Mic': Device type (input/output) not specified in the name"},
        {{{"micDeviceName", ""}}, "Invalid microphone device '': Device name cannot be empty"},
        {{{"systemDeviceName", "Speakers"}},
         "Invalid system device 'Speakers': Device type (input/output) not specified in the name"},
        {{{"micDeviceName", "Desk Mic (input)"}}, "Failed to start recording: device unavailable: unplugged"},
    };
    backend->fail_build("mic", "device unavailable: unplugged");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto text = error("start_recording_with_devices_and_meeting", c.args);
        EXPECT_EQ(text.substr(0, c.error.size()), c.error);
        settle();
        // After each failure the claim, the recording flag, the current meeting and the meeting
        // row are all gone, so the next case starts clean.
        EXPECT_FALSE(capture_claim_flag().load());
        EXPECT_FALSE(is_recording_flag().load());
        EXPECT_FALSE(current_meeting_id());
        EXPECT_EQ(meeting_rows(), 0) << "the orphaned row is removed";
    }
    // Without any default microphone the start says so.
    auto silent = desk_backend(false);
    ScopedBackend no_mic(silent);
    EXPECT_EQ(error("start_recording_with_devices_and_meeting"), "Failed to start recording: No microphone device available");
    settle();
    EXPECT_EQ(meeting_rows(), 0);
    // The plain start command adds its own prefix to the same error, so the prefix appears twice.
    EXPECT_EQ(error("start_recording"), "Failed to start recording: Failed to start recording: No microphone device available");
}

TEST_F(RecordingCommandsTest, StartPauseResumeStopThroughTheDispatcher) {
    // This folder row supplies the tag that the meeting stores below as a JSON array.
    run("INSERT INTO folders (id, name, tag, position, created_at, updated_at) VALUES ('f1', 'Work', 'work', 0, "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')");
    const auto result = start({{"meetingName", "Design review"}, {"isPrivate", true}, {"folderId", "f1"},
                               {"micDeviceName", "Desk Mic (input)"}, {"systemDeviceName", "Speakers (output)"}});
    const auto id = result.at("meeting_id").get<std::string>();
    EXPECT_EQ(id.substr(0, 8), "meeting-");
    // The id is 'meeting-' followed by 36 characters, 44 in all.
    EXPECT_EQ(id.size(), 44u);
    EXPECT_EQ(result.at("meeting_title"), "Design review");
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = ?", id), "recording");
    EXPECT_EQ(integer("SELECT is_private FROM meetings WHERE id = ?", id), 1);
    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = ?", id), R"(["work"])");
    const auto started = headless().events("recording-started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].payload, result);

    EXPECT_EQ(ok("is_recording"), Json(true));
    EXPECT_EQ(ok("get_recording_state"), (Json{{"is_recording", true}, {"is_paused", false}, {"meeting_id", id}}));
    EXPECT_EQ(ok("get_recording_meeting_name"), "Design review");
    // The meeting folder sits in the recordings folder under the meeting name.
    EXPECT_EQ(ok("get_meeting_folder_path"), (recordings() / "Design review").string());
    EXPECT_EQ(error("start_recording"), "Failed to start recording: Recording already in progress");

    EXPECT_EQ(ok("pause_recording"), Json(nullptr));
    EXPECT_EQ(error("pause_recording"), "Recording is already paused");
    EXPECT_EQ(headless().events("recording-paused").size(), 1u);
    EXPECT_EQ(headless().events("recording-paused")[0].payload, (Json{{"meeting_id", id}}));
    EXPECT_EQ(ok("is_recording_paused"), Json(true));
    const auto extended = ok("get_recording_state_extended");
    // While paused, is_active is false and the current pause has a numeric duration.
    EXPECT_EQ(extended.at("is_active"), false);
    EXPECT_TRUE(extended.at("current_pause_duration").is_number());
    std::vector<std::string> keys;
    // Keys are gathered in the order items() yields them, which must be alphabetical.
    for (const auto& [key, value] : extended.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"active_duration", "current_pause_duration", "is_active", "is_paused",
                                              "is_recording", "meeting_id", "recording_duration",
                                              "total_pause_duration"}));
    EXPECT_EQ(ok("resume_recording"), Json(nullptr));
    EXPECT_EQ(error("resume_recording"), "Recording is not paused");
    EXPECT_EQ(headless().events("recording-resumed").size(), 1u);

    // Audio reaches the saver through the pipeline.
    const std::vector<float> tone(48000 * 2, 0.2f);
    // Two seconds of tone at 48 kHz delivered on the last built stream must reach the saver by the
    // end of the stop.
    backend->last_stream()->deliver(tone);
    stop();
    // A stop reports these five stages in this order.
    EXPECT_EQ(progress_stages(), (std::vector<std::string>{"stopping_audio", "processing_transcripts",
                                                           "unloading_model", "finalizing", "complete"}));
    ASSERT_EQ(headless().events("recording-saved").size(), 1u);
    const auto stopped = headless().events("recording-stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].payload, (Json{{"meeting_id", id},
                                        {"message", "Recording stopped successfully"},
                                        {"folder_path", (recordings() / "Design review").string()},
                                        {"meeting_name", "Design review"}}));
    EXPECT_EQ(text("SELECT folder_path FROM meetings WHERE id = ?", id), (recordings() / "Design review").string());
    // The stop stores the folder path but leaves the meeting status at 'recording'.
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = ?", id), "recording") << "the stop leaves the status";
    EXPECT_GT(saver().samples.load(), 0u);
    EXPECT_EQ(ok("get_recording_state"), (Json{{"is_recording", false}, {"is_paused", false}, {"meeting_id", nullptr}}));
    EXPECT_FALSE(capture_claim_flag().load());
    EXPECT_FALSE(is_meeting_stopping(id));
    // After the stop the transcription mode is local.
    EXPECT_EQ(transcription_router::mode(), transcription_router::TranscriptionMode::Local);
}

TEST_F(RecordingCommandsTest, CommandsWithNothingRecordingAndBadArguments) {
    // Without a recording, pause is refused, stop succeeds without a stopped event, and the
    // queries return null, false, empty or zero values.
    EXPECT_EQ(error("pause_recording"), "No recording is currently active");
    EXPECT_EQ(error("resume_recording"), "Recording is not paused");
    EXPECT_EQ(ok("stop_recording", Json{{"args", {{"save_path", ""}}}}), Json(nullptr));
    EXPECT_TRUE(headless().events("recording-stopped").empty());
    EXPECT_EQ(ok("is_recording"), Json(false));
    EXPECT_EQ(ok("is_recording_paused"), Json(false));
    EXPECT_EQ(ok("get_recording_meeting_name"), Json(nullptr));
    EXPECT_EQ(ok("get_meeting_folder_path"), Json(nullptr));
    EXPECT_EQ(ok("get_transcript_history"), Json::array());
    EXPECT_EQ(ok("get_seconds_since_last_speech"), Json(nullptr));
    EXPECT_EQ(ok("reset_vad_state"), Json(nullptr));
    EXPECT_EQ(ok("set_local_recording", Json{{"active", true}}), Json(nullptr));
    EXPECT_TRUE(local_recording_active().load());
    EXPECT_EQ(ok("get_recording_state_extended"),
              (Json{{"active_duration", nullptr}, {"current_pause_duration", nullptr}, {"is_active", false},
                    {"is_paused", false}, {"is_recording", false}, {"meeting_id", nullptr},
                    {"recording_duration", nullptr}, {"total_pause_duration", 0.0}}));

    // Missing save_path arguments, a non-boolean dryRun or isPrivate, and non-string device names
    // are all rejected by argument parsing, and no meeting row appears.
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"stop_recording", Json::object()},
             {"stop_recording", Json{{"args", Json::object()}}},
             {"repair_recording_blockers", Json::object()},
             {"repair_recording_blockers", Json{{"dryRun", "yes"}}},
             {"start_recording_with_devices_and_meeting", Json{{"micDeviceName", 5}}},
             {"start_recording_with_devices_and_meeting", Json{{"isPrivate", "yes"}}},
             {"start_recording_with_devices", Json{{"systemDeviceName", false}}},
         }) {
        SCOPED_TRACE(name + " " + args.dump());
        EXPECT_EQ(error(name, args).rfind("invalid args `", 0), 0u);
    }
    EXPECT_EQ(meeting_rows(), 0);
}

TEST_F(RecordingCommandsTest, ASecondStopOfTheSameMeetingReturnsAtOnce) {
    const auto id = start({{"micDeviceName", "Desk Mic (input)"}}).at("meeting_id").get<std::string>();
    // A stop of this meeting already in flight: the new one does nothing.
    ASSERT_TRUE(try_mark_meeting_stopping(id));
    stop();
    EXPECT_TRUE(headless().events("recording-shutdown-progress").empty());
    EXPECT_TRUE(is_recording_flag().load());
    unmark_meeting_stopping(id);

    // Two real stops together: one sequence of events.
    std::vector<std::thread> stops;
    // Two concurrent stops yield one stopped event and one run of five stages, and the stopping
    // mark is cleared afterwards.
    for (int i = 0; i < 2; ++i) stops.emplace_back([&] { EXPECT_TRUE(stop_recording(app(), "")); });
    for (auto& t : stops) t.join();
    EXPECT_EQ(headless().events("recording-stopped").size(), 1u);
    EXPECT_EQ(progress_stages().size(), 5u);
    EXPECT_FALSE(is_meeting_stopping(id));
}

TEST_F(RecordingCommandsTest, AFailedSaveIsReportedAndTheStopCompletes) {
    // The saver is set to fail, so the stop must emit a save-failed event and still reach
    // 'complete' and emit its stopped event.
    saver().save_error = "disk full";
    const auto id = start({{"micDeviceName", "Desk Mic (input)"}}).at("meeting_id").get<std::string>();
    stop();
    const auto failed = headless().events("recording-save-failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].payload, (Json{{"meeting_id", id}, {"error", "Failed to save recording: disk full"}}));
    EXPECT_EQ(progress_stages().back(), "complete");
    EXPECT_EQ(headless().events("recording-stopped").size(), 1u);
    EXPECT_FALSE(is_recording_flag().load());
}

TEST_F(RecordingCommandsTest, SavePathsReachOnlyTheRecordingsFolder) {
    start({{"micDeviceName", "Desk Mic (input)"}});
    velmaris::testing::TempDir elsewhere{"velmaris-outside"};
    // A path in another temporary folder lies outside the recordings folder.
    const auto outside = elsewhere.path() / "elsewhere" / "x.wav";
    EXPECT_EQ(error("stop_recording", Json{{"args", {{"save_path", outside.string()}}}}),
              "Failed to create save directory: the save path is outside the recordings folder");
    // The refused path's directory is never created, and the recording keeps going.
    EXPECT_FALSE(std::filesystem::exists(outside.parent_path()));
    EXPECT_TRUE(is_recording_flag().load()) << "the recording goes on";
    const auto inside = get_default_recordings_folder(app().paths()) / "new" / "x.wav";
    EXPECT_EQ(ok("stop_recording", Json{{"args", {{"save_path", inside.string()}}}}), Json(nullptr));
    // An accepted path has its missing directory created, and the stop completes.
    EXPECT_TRUE(std::filesystem::is_directory(inside.parent_path()));
    EXPECT_FALSE(is_recording_flag().load());
    // A '..' segment that climbs out of the recordings folder is refused.
    EXPECT_FALSE(save_path_allowed(get_default_recordings_folder(app().paths()) / ".." / "x.wav",
                                   get_default_recordings_folder(app().paths())));
}

TEST_F(RecordingCommandsTest, RepairDryRunAndRealRun) {
    // m1 and m2 are meetings still marked recording and processing; m3 is completed but its
    // auto-summary state is still running.
    run("INSERT INTO meetings (id, title, created_at, updated_at, status) VALUES ('m1', 'One', 't', 't', 'recording')");
    run("INSERT INTO meetings (id, title, created_at, updated_at, status) VALUES ('m2', 'Two', 't', 't', 'processing')");
    run("INSERT INTO meetings (id, title, created_at, updated_at, status, auto_summary_state) VALUES ('m3', 'Three', "
        "'t', 't', 'completed', 'running')");
    // A claim and a current meeting are set while the recording flag stays off.
    capture_claim_flag().store(true);
    set_current_meeting_id("m1");

    const Json orphans = Json::array({Json{{"id", "m1"}, {"title", "One"}, {"status", "recording"}},
                                      Json{{"id", "m2"}, {"title", "Two"}, {"status", "processing"}}});
    // A dry run reports the state before repair and lists the orphan meetings, but changes nothing
    // and emits no event.
    EXPECT_EQ(ok("repair_recording_blockers", Json{{"dryRun", true}}),
              (Json{{"capture_active_before", true}, {"is_recording_before", false}, {"is_paused_before", false},
                    {"current_meeting_id_before", "m1"}, {"orphan_meetings", orphans}, {"cleared_count", 0}}));
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = 'm1'"), "recording");
    EXPECT_TRUE(capture_claim_flag().load());
    EXPECT_TRUE(headless().events("recording-state-reset").empty());

    const auto report = ok("repair_recording_blockers", Json{{"dryRun", false}});
    // The real run reports three cleared, marks both orphans interrupted and m3's summary failed,
    // and clears the claim and the current meeting.
    EXPECT_EQ(report.at("cleared_count"), 3);
    EXPECT_EQ(report.at("orphan_meetings"), orphans);
    EXPECT_EQ(headless().events("recording-state-reset").size(), 1u);
    EXPECT_EQ(headless().events("recording-state-reset")[0].payload, Json::object());
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings WHERE status = 'interrupted'"), 2);
    EXPECT_EQ(text("SELECT auto_summary_state FROM meetings WHERE id = 'm3'"), "failed");
    EXPECT_FALSE(capture_claim_flag().load());
    EXPECT_FALSE(current_meeting_id());
}

TEST_F(RecordingCommandsTest, AForceResetDuringALiveRecordingStopsAndSavesFirst) {
    const auto id = start({{"micDeviceName", "Desk Mic (input)"}}).at("meeting_id").get<std::string>();
    // Cloud mode is set so the test can see the reset put it back to local.
    transcription_router::set_mode(transcription_router::TranscriptionMode::Cloud);
    EXPECT_EQ(ok("force_reset_recording_state"), Json(nullptr));
    ASSERT_TRUE(headless().wait_for_event("recording-state-reset", 10s));
    EXPECT_EQ(saver().saves.load(), 1);
    const auto stopped = headless().events("recording-stopped");
    ASSERT_EQ(stopped.size(), 1u);
    // Event ids grow in emission order, so the stopped event coming first shows that the stop and
    // save ran before the reset.
    EXPECT_LT(stopped[0].id, headless().events("recording-state-reset")[0].id) << "the stop ran first";
    EXPECT_FALSE(is_recording_flag().load());
    EXPECT_FALSE(capture_claim_flag().load());
    EXPECT_EQ(transcription_router::mode(), transcription_router::TranscriptionMode::Local);
    // The manager slot is read under its mutex, and it must be empty.
    std::lock_guard lock(recording_manager_slot().mutex);
    EXPECT_FALSE(recording_manager_slot().manager);
    (void)id;
}

TEST_F(RecordingCommandsTest, AStuckClaimIsHealedAndItsManagerSaved) {
    start({{"micDeviceName", "Desk Mic (input)"}});
    // Clearing only the recording flag leaves the capture claim and the manager behind.
    is_recording_flag().store(false);  // the recording was lost without a stop
    testing::LogCapture logs;
    // The next start finds the claim with no recording, saves and drops the old manager, then
    // starts the new meeting.
    start({{"micDeviceName", "Desk Mic (input)"}, {"meetingName", "Next"}});
    EXPECT_TRUE(logs.contains("🩹 Stuck audio-capture claim with no active recording — self-healing before start"));
    EXPECT_TRUE(logs.contains("🩹 Dropped stuck recording manager during self-heal"));
    EXPECT_EQ(saver().saves.load(), 1) << "the leftover recording was saved";
    EXPECT_EQ(ok("get_recording_meeting_name"), "Next");
}

TEST_F(RecordingCommandsTest, AFatalAudioErrorStopsTheRecording) {
    const auto id = start({{"micDeviceName", "Desk Mic (input)"}}).at("meeting_id").get<std::string>();
    // An access-denied error on the stream becomes a fatal permission error and ends the recording
    // without a stop command.
    backend->last_stream()->raise_error("access denied");
    ASSERT_TRUE(headless().wait_for_event("recording-stopped", 10s));
    const auto errors = headless().events("recording-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].payload,
              (Json{{"meeting_id", id}, {"error", "Microphone permission denied"}, {"fatal", true}}));
    settle();
    EXPECT_FALSE(is_recording_flag().load());
}

TEST_F(RecordingCommandsTest, LiveTranscriptSegmentsOfTheRecordedMeetingAreKept) {
    const auto id = start({{"micDeviceName", "Desk Mic (input)"}}).at("meeting_id").get<std::string>();
    // Builds a partial cloud transcript update for a meeting and sequence number.
    const auto update = [&](const std::string& meeting, std::uint64_t seq, const std::string& said) {
        return Json{{"meeting_id", meeting}, {"text", said}, {"timestamp", "09:30:05"}, {"source", "CloudStreaming"},
                    {"sequence_id", seq}, {"chunk_start_time", 0.0}, {"audio_start_time", 1.0},
                    {"audio_end_time", 2.5}, {"duration", 1.5}, {"confidence", 0.5}, {"is_partial", true}};
    };
    ASSERT_TRUE(app().events().emit("transcript-update", update(id, 4, "hel")));
    // A second update with the same sequence id replaces the first text, so only 'hello' is kept.
    ASSERT_TRUE(app().events().emit("transcript-update", update(id, 4, "hello")));
    // An update for another meeting, and one with nothing but a meeting id, stay out of the
    // history.
    ASSERT_TRUE(app().events().emit("transcript-update", update("meeting-old", 5, "late")));
    ASSERT_TRUE(app().events().emit("transcript-update", Json{{"meeting_id", id}}));
    // The entry's id comes from the sequence id, its display_time from the update's timestamp, and
    // it has no speaker.
    EXPECT_EQ(ok("get_transcript_history"),
              Json::array({Json{{"id", "seg_4"}, {"text", "hello"}, {"audio_start_time", 1.0}, {"audio_end_time", 2.5},
                                {"duration", 1.5}, {"display_time", "09:30:05"}, {"confidence", 0.5},
                                {"sequence_id", 4}, {"speaker_id", nullptr}}}));
}

TEST_F(RecordingCommandsTest, SpeechDetectionResetAndTheTimeSinceSpeech) {
    start({{"micDeviceName", "Desk Mic (input)"}});
    testing::LogCapture logs;
    EXPECT_EQ(ok("reset_vad_state"), Json(nullptr));
    EXPECT_TRUE(logs.contains("🔄 VAD state reset confirmed")) << "the running pipeline answered";
    EXPECT_EQ(ok("get_seconds_since_last_speech"), Json(nullptr)) << "the commit reset it";
    // The speech clock starts on first use; it must have run for 1.5 s.
    if (const auto ran = speech_clock_ms(); ran < 1600) std::this_thread::sleep_for(std::chrono::milliseconds(1600 - ran));
    // An emission time 1500 ms before now makes the answer at least 1.5 s; the upper bound of 3 s
    // allows for a slow run.
    speech_detected_emitted().store(speech_clock_ms() - 1500);
    const double seconds = ok("get_seconds_since_last_speech").get<double>();
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 3.0);
    speech_detected_emitted().store(speech_clock_ms() + 60'000);
    EXPECT_EQ(ok("get_seconds_since_last_speech"), Json(0.0)) << "a time ahead of the clock counts as now";
}

TEST_F(RecordingCommandsTest, MeetingEndReportCompletesTheFigures) {
    MeetingEndFigures figures{.total_duration = 90.0,
                              .active_duration = 80.5,
                              .pause_duration = 9.5,
                              .chunks_processed = 42,
                              .transcript_segments = 3,
                              .had_fatal_error = false,
                              .microphone_name = "AirPods Pro",
                              .system_name = std::nullopt};
    // The microphone name is classed as Bluetooth, and a missing system device as Unknown.
    const auto report = build_meeting_end_report(app(), figures);
    // No settings rows: the transcription default, no summary model.
    EXPECT_EQ(report.transcription_provider, "localWhisper");
    EXPECT_EQ(report.transcription_model, "large-v3");
    EXPECT_EQ(report.summary_provider, "unknown");
    EXPECT_EQ(report.summary_model, "unknown");
    EXPECT_EQ(report.microphone_device_type, "Bluetooth");
    EXPECT_EQ(report.system_audio_device_type, "Unknown");
    EXPECT_EQ(report.total_duration_seconds, 90.0);
    EXPECT_EQ(report.chunks_processed, 42u);
    EXPECT_EQ(report.transcript_segments_count, 3u);

    testing::LogCapture logs;
    track_meeting_end_analytics(app(), figures);
    // Tracking without an analytics client logs a warning instead of failing the call.
    EXPECT_TRUE(logs.contains("⚠️ Failed to track analytics: Analytics client not initialized"));
}

// The rows fit the recording length plus 65 s, capped at 270 s, with 120 s when no length is
// known: 60 gives 125, 61 gives 126, 1800 gives 270.
TEST(RecordingStop, TranscriptionWaitBound) {
    EXPECT_EQ(transcription_wait_bound(std::nullopt), 120s);
    EXPECT_EQ(transcription_wait_bound(60.0), 125s);
    EXPECT_EQ(transcription_wait_bound(61.0), 126s);
    EXPECT_EQ(transcription_wait_bound(1800.0), 270s);
}

TEST(PlaybackMonitor, OutputKindsFromNames) {
    struct Case {
        const char* name;
        bool bluetooth;
        const char* type;
    };
    // The type comes from words in the name, matched regardless of case; a name with both
    // headphone and speaker words counts as a Speaker.
    for (const auto& c : {Case{"BT Audio Sink", true, "Unknown"}, Case{"HDMI Output", false, "Unknown"},
                          Case{"BLUETOOTH SPEAKER", true, "Speaker"}, Case{"USB Headset", true, "Headphones"},
                          Case{"Headphones and Speakers", false, "Speaker"}, Case{"Studio Headphone", false, "Headphones"},
                          Case{"Sony WH-1000XM4", true, "Unknown"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_bluetooth_output(c.name), c.bluetooth);
        EXPECT_EQ(output_device_type(c.name), c.type);
    }
}

TEST_F(RecordingCommandsTest, ActiveAudioOutput) {
    // The default output is reported with its name, a 48000 Hz rate and the Speaker type.
    EXPECT_EQ(ok("get_active_audio_output"),
              (Json{{"device_name", "Speakers"}, {"is_bluetooth", false}, {"sample_rate", 48000}, {"device_type", "Speaker"}}));
    // With no default output the command fails with a message naming the cause.
    backend->set_default(DataFlow::Render, std::nullopt);
    EXPECT_EQ(error("get_active_audio_output"), "Failed to get audio output info: No default output device found");
}

}  // namespace
}  // namespace velmaris::audio

namespace velmaris::audio {
namespace {

TEST_F(RecordingCommandsTest, ManualReconnectionDuringARecording) {
    start({{"meetingName", "Reconnect"}, {"micDeviceName", "Desk Mic (input)"}});
    velmaris::testing::LogCapture logs;
    // Reconnecting the listed microphone returns true, an unlisted one returns false, and the
    // device type must be spelled 'Microphone' exactly.
    EXPECT_EQ(ok("attempt_device_reconnect", {{"deviceName", "Desk Mic"}, {"deviceType", "Microphone"}}), Json(true));
    EXPECT_TRUE(logs.contains("✅ Manual reconnection successful"));
    EXPECT_EQ(ok("attempt_device_reconnect", {{"deviceName", "Gone Mic"}, {"deviceType", "Microphone"}}), Json(false));
    EXPECT_TRUE(logs.contains("❌ Manual reconnection failed - device not available"));
    EXPECT_EQ(error("attempt_device_reconnect", {{"deviceName", "Desk Mic"}, {"deviceType", "microphone"}}),
              "Invalid device type: microphone");
    // The recording goes on; no device came or went, so a poll finds nothing.
    EXPECT_EQ(ok("is_recording"), Json(true));
    EXPECT_EQ(ok("get_reconnection_status"), (Json{{"is_reconnecting", false}, {"disconnected_device", nullptr}}));
    // With no device plugged in or removed, polling returns null.
    EXPECT_EQ(ok("poll_audio_device_events"), Json(nullptr));
    stop();
}

}  // namespace
}  // namespace velmaris::audio
