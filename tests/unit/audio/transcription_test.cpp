/*
 * Checks the transcription mode commands and the local worker stub run in a cloud build.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audio/transcription/router.hpp"
#include "audio/transcription/worker.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {
using transcription_router::TranscriptionMode;

// Setting the flag logs each time, even when the mode doesn't change. Turning it off moves the
// router to Local, while the get command still answers true and the status keeps its fixed zeros.
// A non-boolean is refused and leaves the mode as it was.
TEST(TranscriptionRoute, ThePageSwitchesItWhileTheFlagAndStatusStayFixed) {
    testing::LogCapture logs;
    testing::HeadlessApp app;
    const auto status = R"({"chunks_in_queue":0,"is_processing":false,"last_activity_ms":0})";
    EXPECT_EQ(core::to_compact_text(app.invoke("get_transcription_status").value), status);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(app.invoke("set_cloud_transcription_flag", {{"active", true}}).ok);
    EXPECT_EQ(transcription_router::mode(), TranscriptionMode::Cloud);
    const auto messages = logs.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "🎙️ Transcription mode set to: Cloud"), 2);

    EXPECT_TRUE(app.invoke("set_cloud_transcription_flag", {{"active", false}}).ok);
    EXPECT_EQ(transcription_router::mode(), TranscriptionMode::Local);
    EXPECT_EQ(app.invoke("get_cloud_transcription_flag").value, true);
    EXPECT_EQ(core::to_compact_text(app.invoke("get_transcription_status").value), status);

    const auto bad = app.invoke("set_cloud_transcription_flag", {{"active", "yes"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.value.get<std::string>().find("invalid args `active`"), std::string::npos);
    EXPECT_EQ(transcription_router::mode(), TranscriptionMode::Local);
}

TEST(LocalTranscriptionWorker, DrainsUntilThePipelineLetsGo) {
    testing::LogCapture logs;
    auto segments = make_channel<AudioChunk>();
    // The stub gets the receiver on its own thread. Resetting the sender closes the channel, which
    // is what lets the worker return so join can finish. The queue is left empty, so the chunk was
    // drained.
    std::thread worker([receiver = segments.receiver] { transcription::local_transcription_worker_stub("meeting-9", receiver); });
    segments.sender.send(AudioChunk{{0.1f}, 0, 0, 48000, DeviceRole::Microphone});
    segments.sender.reset();
    worker.join();
    EXPECT_TRUE(logs.contains("☁️ Cloud build: local transcription worker disabled for meeting_id=meeting-9 (using cloud streaming)"));
    EXPECT_EQ(segments.receiver->size(), 0u);
}

}  // namespace
}  // namespace velmaris::audio
