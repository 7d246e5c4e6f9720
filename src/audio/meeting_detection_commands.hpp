// Meeting detection: the user's choice (stored as the preference
// `meeting_detection_settings`), the shared detection state with its
// once-a-second recording poll, the suppression of reports during and for
// three minutes after a recording, and the page's commands. On this platform
// the microphone-use detector never reports, so `meeting-detected` and
// `meeting-audio-ended` only follow from reports handed in directly.
//
// Thread-safety: the state's members may be called from any thread; start
// takes the poll lock inside the detector lock, stop takes them one after
// the other, so the two are never waited for in opposite orders.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/meeting_detector.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

struct MeetingDetectionSettings {
    bool enabled = false;
    bool os_notification = true;
    friend bool operator==(const MeetingDetectionSettings&, const MeetingDetectionSettings&) = default;
};

inline constexpr std::uint64_t kNeverActive = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kSuppressionWindowMs = 180000;

// Milliseconds on a steady clock since its first reading in this process.
std::uint64_t detection_clock_ms();

// Whether a microphone-use report is held back.
bool detection_suppressed(bool recording_active, std::uint64_t last_recording_active_ms, std::uint64_t now_ms);

struct MeetingDetectionOptions {
    std::function<std::uint64_t()> clock;    // none: detection_clock_ms
    std::function<bool()> recording_active;  // none: the recording globals
    std::chrono::milliseconds poll_interval{1000};
};

class MeetingDetectionState : public std::enable_shared_from_this<MeetingDetectionState> {
public:
    using Options = MeetingDetectionOptions;
    static std::shared_ptr<MeetingDetectionState> create(Options options = {});

    core::Status start(framework::App& app);
    core::Status stop();
    bool running() const;

    // What the detector's callback does with a report.
    void handle_mic_usage_change(framework::App& app, const MicUsageEvent& event);

    std::uint64_t last_recording_active_ms() const { return last_active_->load(); }
    std::uint64_t now_ms() const;

private:
    explicit MeetingDetectionState(Options options) : options_(std::move(options)) {}
    struct PollTask {
        std::atomic<bool> aborted{false};
    };
    void schedule_poll(std::shared_ptr<PollTask> task, std::chrono::milliseconds delay);

    Options options_;
    std::shared_ptr<std::atomic<std::uint64_t>> last_active_ =
        std::make_shared<std::atomic<std::uint64_t>>(kNeverActive);
    mutable std::mutex poll_mutex_;
    std::shared_ptr<PollTask> poll_task_;
    mutable std::mutex detector_mutex_;
    std::optional<MeetingDetector> detector_;
};

// Starts detection when the stored choice has it on; otherwise one log line.
void start_meeting_detection_on_launch(framework::App& app);

core::Status attach_meeting_detection_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::MeetingDetectionSettings, "MeetingDetectionSettings",
                    defaulted("enabled", &S::enabled, false), defaulted("os_notification", &S::os_notification, true));
