/*
 * Runs at most one microphone capture at a time on its own thread and reports the start result
 * through a promise. start_mic_stream stops any running capture, spawns capture_thread and waits
 * for the report; capture_thread picks the device, opens and plays the input stream, whose
 * callback pushes blocks into a MicFrames ring, sets the report, then polls the ring every 10 ms
 * and hands frames to the sink until the shared stop flag is set. On stop it drops the stream,
 * drains the ring and sends the unfinished frame if it holds at least 1600 bytes. The running
 * capture's stop flag and thread are kept in running_capture under capture_mutex.
 */
#include "dictation/mic_stream.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "core/log.hpp"
#include "dictation/mic_frames.hpp"

namespace velmaris::dictation::session {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::session";
// 1600 bytes are 800 16-bit samples, 50 ms at 16 kHz; a shorter tail is discarded.
constexpr std::size_t kLastFrameMinimum = 1600;  // 50 ms
constexpr std::size_t kMonoCapacity = 48000 * 2;  // two seconds of a 48 kHz block
constexpr std::size_t kRingFrames = 64;           // 6.4 s of audio waiting for the connection
constexpr std::chrono::milliseconds kForwardInterval{10};

struct Capture {
    // Shared with the capture thread, so the flag outlives a thread detached after a start
    // timeout.
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
};

std::mutex capture_mutex;
std::optional<Capture> running_capture;
std::atomic<long long> start_limit_ms{5000};

void capture_thread(std::optional<std::string> device_name, FrameSink sink, std::shared_ptr<std::atomic<bool>> stop,
                    std::shared_ptr<std::promise<std::optional<std::string>>> report) {
    pthread_setname_np(pthread_self(), "dictation-mic");
    // Each failure path sets the report once; success sets it later with nullopt.
    auto fail = [&](std::string text) { report->set_value(std::move(text)); };
    auto backend = audio::current_backend();
    std::optional<audio::Endpoint> endpoint;
    // A named device must match a capture endpoint's name exactly; an unknown name or a failed
    // listing falls through to the default capture endpoint.
    if (device_name) {
        if (auto listed = backend->list_endpoints()) {
            for (const auto& candidate : *listed)
                if (candidate.flow == audio::DataFlow::Capture && candidate.name == *device_name) {
                    endpoint = candidate;
                    break;
                }
        }
    }
    if (!endpoint) endpoint = backend->default_endpoint(audio::DataFlow::Capture);
    if (!endpoint) return fail("no microphone input device available");
    auto config = backend->default_config(*endpoint);
    if (!config) return fail("mic config unavailable: " + config.error().message);
    const auto format = config->format;
    // Only the three formats that block_to_mono converts are accepted.
    if (format != audio::SampleFormat::I16 && format != audio::SampleFormat::U16 && format != audio::SampleFormat::F32)
        return fail("unsupported mic sample format: " + std::string(audio::sample_format_name(format)));

    const auto channels = std::max<std::uint16_t>(config->channels, 1);
    const auto rate = config->sample_rate;
    // Made before the stream opens: the device callback only fills it.
    auto frames = std::make_shared<MicFrames>(rate, channels, kRingFrames, kMonoCapacity);
    audio::StreamCallbacks callbacks;
    callbacks.on_data = [frames](const audio::RawBuffer& block) { frames->push_block(block); };
    callbacks.on_error = [](std::string_view error) {
        core::log::error(kTarget, "[dictation] mic stream error: {}", error);
    };
    auto stream = backend->build_input_stream(*endpoint, audio::DeviceStreamConfig{rate, channels, format, std::nullopt},
                                              std::move(callbacks));
    if (!stream) return fail("failed to open mic stream: " + stream.error().message);
    if (auto played = (*stream)->play(); !played) return fail("failed to start mic stream: " + played.error().message);
    // Reported only after play() succeeds, so start_mic_stream returns ok only for a stream that
    // is running.
    report->set_value(std::nullopt);
    core::log::info(kTarget, "[dictation] mic streaming — device={} rate={} ch={} fmt={}", endpoint->name.value_or(""),
                    rate, channels, audio::sample_format_name(format));
    MicFrames::Frame frame;
    auto forward = [&] {
        while (frames->pop(frame)) sink(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    };
    // Polls every 10 ms; frames wait in the ring between polls.
    while (!stop->load()) {
        forward();
        std::this_thread::sleep_for(kForwardInterval);
    }
    stream->reset();  // the device callback has returned for good
    // Drains frames the callback published before the stream was dropped.
    forward();
    if (const auto lost = frames->dropped()) core::log::warn(kTarget, "[dictation] {} mic frames dropped", lost);
    // Read only after the stream is gone, when the producer can no longer write the open frame.
    const auto last = frames->partial();
    if (last.size() >= kLastFrameMinimum) sink(std::vector<std::uint8_t>(last.begin(), last.end()));
}
}  // namespace

// Example: a stereo block of 5 samples gives 2 averaged values and the fifth sample is dropped;
// out.size() caps the count in both branches.
std::size_t block_to_mono(const audio::RawBuffer& block, std::uint16_t channels, std::span<float> out) {
    auto sample = [&](std::size_t i) -> float {
        switch (block.format) {
        // Dividing by 32767 maps 32767 to 1.0 and -32768 just below -1.
        case audio::SampleFormat::I16: return static_cast<const std::int16_t*>(block.data)[i] / 32767.0f;
        case audio::SampleFormat::U16:
            // 0 maps to -1, 32768 to 0 and 65535 to about 0.99997.
            return (static_cast<float>(static_cast<const std::uint16_t*>(block.data)[i]) - 32768.0f) / 32768.0f;
        default: return static_cast<const float*>(block.data)[i];
        }
    };
    if (channels <= 1) {
        const auto n = std::min(block.samples, out.size());
        for (std::size_t i = 0; i < n; ++i) out[i] = sample(i);
        return n;
    }
    const auto groups = std::min(block.samples / channels, out.size());
    for (std::size_t g = 0; g < groups; ++g) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += sample(g * channels + c);
        out[g] = sum / static_cast<float>(channels);
    }
    return groups;
}

core::Status start_mic_stream(const std::optional<std::string>& device_name, FrameSink sink) {
    // Stops a previous capture first, so at most one thread streams.
    stop_mic_stream();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto report = std::make_shared<std::promise<std::optional<std::string>>>();
    auto reported = report->get_future();
    std::thread thread;
    try {
        thread = std::thread(capture_thread, device_name, std::move(sink), stop, report);
    } catch (const std::system_error& e) {
        return core::fail(std::string("failed to spawn mic thread: ") + e.what());
    }
    // On timeout the thread is detached with stop set; it ends after its failure path or at its
    // first check of the flag, and its late report goes to a future nobody reads.
    if (reported.wait_for(std::chrono::milliseconds(start_limit_ms.load())) != std::future_status::ready) {
        stop->store(true);
        thread.detach();
        return core::fail("mic stream did not start within 5s");
    }
    // A failure report is set just before the thread returns, so this join is short.
    if (auto error = reported.get()) {
        thread.join();
        return core::fail(*error);
    }
    // Stored only after a successful start.
    std::lock_guard lock(capture_mutex);
    running_capture = Capture{stop, std::move(thread)};
    return core::ok();
}

void stop_mic_stream() {
    std::optional<Capture> capture;
    {
        std::lock_guard lock(capture_mutex);
        // Swapped out under the lock, then joined outside it, so other calls are not blocked while
        // the thread sends its last frame.
        capture.swap(running_capture);
    }
    if (!capture) return;
    capture->stop->store(true);
    if (capture->thread.joinable()) capture->thread.join();
}

bool mic_stream_running() {
    std::lock_guard lock(capture_mutex);
    return running_capture.has_value();
}

void set_mic_start_limit(std::chrono::milliseconds limit) { start_limit_ms = limit.count(); }

}  // namespace velmaris::dictation::session
