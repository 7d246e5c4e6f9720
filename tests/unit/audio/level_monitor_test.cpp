/*
 * Checks the level-monitoring commands through a headless app: start needs a deviceNames list,
 * levels arrive as audio-levels events, and stop ends them. The levels are synthetic: reading n
 * gives |sin(0.1 n)| × 0.8 for every device. The second test relies on that sequence to show that
 * repeated starts leave a single emitting task.
 */
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "audio/simple_level_monitor.hpp"
#include "support/headless_app.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;

// Reading 1 gives |sin 0.1| × 0.8 ≈ 0.0799.
float expected_level(int reading) { return std::fabs(std::sin(0.1F * static_cast<float>(reading))) * 0.8F; }

TEST(LevelMonitor, ReportsTheSyntheticLevelPerNameUntilStopped) {
    testing::HeadlessApp app;
    EXPECT_EQ(app.invoke("is_audio_level_monitoring").value, false);
    const auto missing = app.invoke("start_audio_level_monitoring");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(app.invoke("is_audio_level_monitoring").value, false);

    // Duplicate names are kept, one level per entry, and every entry is reported as an input, even
    // one named Speakers.
    ASSERT_TRUE(app.invoke("start_audio_level_monitoring", {{"deviceNames", {"Mic", "Speakers", "Mic"}}}).ok);
    EXPECT_EQ(app.invoke("is_audio_level_monitoring").value, true);
    while (app.events("audio-levels").size() < 2) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(app.invoke("stop_audio_level_monitoring").ok);
    EXPECT_EQ(app.invoke("is_audio_level_monitoring").value, false);

    const auto events = app.events("audio-levels");
    const auto& first = events[0].payload;
    ASSERT_EQ(first["levels"].size(), 3U);
    EXPECT_GT(first["timestamp"].get<std::uint64_t>(), 0U);
    const auto& level = first["levels"][1];
    EXPECT_EQ(level["device_name"], "Speakers");
    EXPECT_EQ(level["device_type"], "input");
    EXPECT_NEAR(level["rms_level"].get<double>(), 0.0799, 1e-4);
    // The peak is 1.2 times the rms, 0.0799 × 1.2 ≈ 0.0958. Reading 1 is not active, while reading
    // 2, about 0.159, is.
    EXPECT_NEAR(level["peak_level"].get<double>(), 0.0958, 1e-4);
    EXPECT_EQ(level["is_active"], false);
    EXPECT_EQ(events[1].payload["levels"][0]["is_active"], true);

    // Events may still arrive just after the stop, so the count is taken after a pause and must
    // not grow during the next one.
    std::this_thread::sleep_for(300ms);
    const auto after_stop = app.events("audio-levels").size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(app.events("audio-levels").size(), after_stop);
}

TEST(LevelMonitor, RapidRestartsLeaveOneEmittingTask) {
    testing::HeadlessApp app;
    for (const auto* name : {"first", "second", "third"})
        ASSERT_TRUE(app.invoke("start_audio_level_monitoring", {{"deviceNames", {name}}}).ok);
    while (app.events("audio-levels").size() < 8) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(app.invoke("stop_audio_level_monitoring").ok);
    std::this_thread::sleep_for(300ms);

    // One task gives one unbroken phase sequence; a second would repeat readings.
    const auto events = app.events("audio-levels");
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& level = events[i].payload["levels"][0];
        EXPECT_EQ(level["device_name"], "third");
        // Event i must carry reading i + 1, so the last start began counting afresh and no earlier
        // task's readings are mixed in.
        EXPECT_NEAR(level["rms_level"].get<double>(), expected_level(static_cast<int>(i) + 1), 1e-5) << i;
    }
}

}  // namespace
}  // namespace velmaris::audio
