/*
 * Implements CaptureTarget as a recorder for tests. Every member takes one mutex; deliver and
 * report_error notify a condition variable after releasing it, and wait_for_samples and
 * wait_for_error block on it with predicates over the recorded state. Samples accumulate in one
 * vector per role while chunks are kept without their samples. The free functions peak,
 * zero_crossing_frequency and sine make and check simple signals.
 */
#include "support/capture_recorder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmaris::testing {

void CaptureRecorder::set_device(audio::DeviceRole role, audio::SharedDevice device) {
    std::lock_guard lock(mutex_);
    devices_[role] = std::move(device);
}

audio::SharedDevice CaptureRecorder::device(audio::DeviceRole role) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(role);
    return it == devices_.end() ? nullptr : it->second;
}

void CaptureRecorder::update_last_audio_time() {
    std::lock_guard lock(mutex_);
    ++last_audio_updates_;
}

void CaptureRecorder::deliver(const audio::CapturedChunk& chunk) {
    {
        std::lock_guard lock(mutex_);
        auto& kept = samples_[chunk.role];
        // Samples of each role are appended in arrival order; the chunk copy is stored with its
        // samples emptied, so chunks_ keeps only the other fields.
        kept.insert(kept.end(), chunk.samples.begin(), chunk.samples.end());
        auto copy = chunk;
        copy.samples = {};
        chunks_.push_back(copy);
    }
    // Notifies after the lock is released, so woken waiters can take the mutex at once.
    changed_.notify_all();
}

void CaptureRecorder::report_error(audio::AudioErrorKind kind) {
    {
        std::lock_guard lock(mutex_);
        errors_.push_back(kind);
    }
    changed_.notify_all();
}

std::vector<float> CaptureRecorder::samples(audio::DeviceRole role) const {
    std::lock_guard lock(mutex_);
    auto it = samples_.find(role);
    return it == samples_.end() ? std::vector<float>{} : it->second;
}

std::vector<audio::CapturedChunk> CaptureRecorder::chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

std::vector<audio::AudioErrorKind> CaptureRecorder::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

int CaptureRecorder::last_audio_updates() const {
    std::lock_guard lock(mutex_);
    return last_audio_updates_;
}

// Only samples and chunks are reset; errors, devices and the update count remain.
void CaptureRecorder::clear_samples() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    chunks_.clear();
}

bool CaptureRecorder::wait_for_samples(audio::DeviceRole role, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so a count already reached returns true at once;
    // spurious wakeups only re-check it.
    return changed_.wait_for(lock, timeout, [&] {
        auto it = samples_.find(role);
        return it != samples_.end() && it->second.size() >= count;
    });
}

bool CaptureRecorder::wait_for_error(audio::AudioErrorKind kind, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::find(errors_.begin(), errors_.end(), kind) != errors_.end(); });
}

float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

double zero_crossing_frequency(const std::vector<float>& samples, double sample_rate) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Counts rising crossings only, from negative to zero or above, and measures periods
        // between the first and the last: at 48000 Hz a 440 Hz sine rises every ~109.1 samples, so
        // 11 crossings span ~1091 samples and give 10 × 48000 / 1091 ≈ 440.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two rising crossings leave no whole period to measure, so the result is 0.
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * sample_rate / static_cast<double>(last - first);
}

std::vector<float> sine(double frequency, double amplitude, double seconds, std::uint32_t rate) {
    // The length truncates: 0.5 s at 44100 Hz gives 22050 samples, and 0.00001 s gives none.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    return out;
}

}  // namespace velmaris::testing
