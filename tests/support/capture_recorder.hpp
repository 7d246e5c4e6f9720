// A CaptureTarget for tests: keeps every delivered sample per role, the
// reported error kinds and the devices set, and lets a test wait for audio.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "audio/capture_target.hpp"

namespace velmaris::testing {

class CaptureRecorder : public audio::CaptureTarget {
public:
    std::atomic<bool> recording{true};
    std::atomic<bool> fatal{false};

    bool is_recording() const override { return recording; }
    bool has_fatal_error() const override { return fatal; }
    void set_device(audio::DeviceRole role, audio::SharedDevice device) override;
    audio::SharedDevice device(audio::DeviceRole role) const override;
    void update_last_audio_time() override;
    void deliver(const audio::CapturedChunk& chunk) override;
    void report_error(audio::AudioErrorKind kind) override;

    std::vector<float> samples(audio::DeviceRole role) const;
    std::vector<audio::CapturedChunk> chunks() const;  // spans cleared: the samples are gone
    std::vector<audio::AudioErrorKind> errors() const;
    int last_audio_updates() const;
    void clear_samples();

    // Until `count` samples of the role arrived (true) or the time passed.
    bool wait_for_samples(audio::DeviceRole role, std::size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_error(audio::AudioErrorKind kind, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<audio::DeviceRole, audio::SharedDevice> devices_;
    std::map<audio::DeviceRole, std::vector<float>> samples_;
    std::vector<audio::CapturedChunk> chunks_;
    std::vector<audio::AudioErrorKind> errors_;
    int last_audio_updates_ = 0;
};

// Largest absolute sample.
float peak(const std::vector<float>& samples);
// Frequency estimated from rising zero crossings.
double zero_crossing_frequency(const std::vector<float>& samples, double sample_rate);
// A sine of `seconds` at `rate`.
std::vector<float> sine(double frequency, double amplitude, double seconds, std::uint32_t rate);

}  // namespace velmaris::testing
