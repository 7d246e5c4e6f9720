/*
 * Exercises push_mixed_audio against two pieces of process-wide state: the pre-connection queue
 * and the session slot guarded by its mutex. Without a session, audio is queued up to a bound
 * beyond which the oldest buffers are evicted. flush_pre_connection_audio later moves the queue to
 * an AudioSender. With a session installed, audio goes straight to its channels, and while another
 * thread holds the slot the buffer is dropped.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audio/mixed_audio.hpp"
#include "cloud_streaming/session_slot.hpp"

namespace velmaris::audio {
namespace {
using namespace cloud_streaming;

std::size_t queued_samples() {
    std::size_t total = 0;
    for (const auto& buffer : pre_connection_audio_snapshot()) total += buffer.size();
    return total;
}

class MixedAudioPush : public ::testing::Test {
protected:
    // The queue and slot are global, so each test starts and ends with them cleared, and the slot
    // is reset under its mutex.
    void SetUp() override { clear_pre_connection_audio(); }
    void TearDown() override {
        std::lock_guard lock(session_slot().mutex);
        session_slot().session.reset();
        clear_pre_connection_audio();
    }
};

TEST_F(MixedAudioPush, WithoutASessionTheQueueKeepsTheNewestTenSeconds) {
    // Seventeen buffers of 28800 samples would be 489600 in all. The oldest is evicted, leaving 16
    // buffers of 460800 samples that start with buffer 1.
    for (int i = 0; i < 17; ++i) pipeline::push_mixed_audio(std::vector<float>(28800, static_cast<float>(i)));
    const auto queue = pre_connection_audio_snapshot();
    ASSERT_EQ(queue.size(), 16u);
    EXPECT_EQ(queued_samples(), 460800u);
    EXPECT_EQ(queue.front().front(), 1.0f);
    EXPECT_EQ(queue.back().front(), 16.0f);

    clear_pre_connection_audio();
    pipeline::push_mixed_audio(std::vector<float>(10, 0.1f));
    // The 500000-sample buffer evicts the 10-sample one queued before it.
    pipeline::push_mixed_audio(std::vector<float>(500000, 0.2f));
    ASSERT_EQ(pre_connection_audio_snapshot().size(), 1u);  // the newest stays, even alone over the bound
    EXPECT_EQ(queued_samples(), 500000u);

    // An empty buffer is not queued.
    pipeline::push_mixed_audio({});
    EXPECT_EQ(queued_samples(), 500000u);
}

TEST_F(MixedAudioPush, FlushMovesTheQueueInArrivalOrder) {
    for (int i = 0; i < 3; ++i) pipeline::push_mixed_audio(std::vector<float>(4, static_cast<float>(i)));
    auto channels = std::make_shared<SessionChannels>();
    AudioSender sender(channels);
    // Flush returns the number of buffers moved and empties the queue.
    EXPECT_EQ(flush_pre_connection_audio(sender), 3u);
    EXPECT_EQ(flush_pre_connection_audio(sender), 0u);
    for (int i = 0; i < 3; ++i) {
        auto next = channels->wait_next(0);
        ASSERT_TRUE(std::holds_alternative<SessionChannels::Audio>(next));
        EXPECT_EQ(std::get<SessionChannels::Audio>(next).samples, std::vector<float>(4, static_cast<float>(i)));
    }
}

TEST_F(MixedAudioPush, AnInstalledSessionTakesTheWindowAndABusySlotDropsIt) {
    auto channels = std::make_shared<SessionChannels>();
    {
        std::lock_guard lock(session_slot().mutex);
        session_slot().session = CloudStreamingSession{next_session_id(), "m", AudioSender(channels), StopSender(channels)};
    }
    pipeline::push_mixed_audio(std::vector<float>(8, 0.5f));
    EXPECT_TRUE(pre_connection_audio_snapshot().empty());
    auto next = channels->wait_next(0);
    ASSERT_TRUE(std::holds_alternative<SessionChannels::Audio>(next));
    EXPECT_EQ(std::get<SessionChannels::Audio>(next).samples.size(), 8u);

    {
        std::lock_guard held(session_slot().mutex);  // a session command holding the slot
        // The push runs on another thread while this one holds the mutex. If it waited for the
        // lock, the join would never return, so it gives up instead.
        std::thread([] { pipeline::push_mixed_audio(std::vector<float>(8, 0.5f)); }).join();
    }
    // The buffer pushed during the busy slot was not queued either.
    EXPECT_TRUE(pre_connection_audio_snapshot().empty());
    std::lock_guard lock(session_slot().mutex);
    session_slot().session.reset();  // closing the audio channel: nothing else was sent
    auto end = channels->wait_next(0);
    EXPECT_TRUE(std::holds_alternative<SessionChannels::Stop>(end));
}

}  // namespace
}  // namespace velmaris::audio
