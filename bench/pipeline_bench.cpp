// The audio path from the capture target's intake (the recording state's
// deliver(), as the device callbacks call it) through the pipeline to the
// streaming service: CPU time for a minute of two-channel audio, and the time
// from the buffer that completes a window to the first frame of it at the
// service. The capture chain before deliver() (resampling, filters) is
// measured by the capture chain benchmark. Run by hand:
//   build/bench/velmaris_bench --benchmark_filter=Pipeline
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/pipeline.hpp"
#include "audio/recording_state.hpp"
#include "cloud_streaming/connection.hpp"
#include "cloud_streaming/pump.hpp"
#include "cloud_streaming/session_slot.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "fakes/streaming_service.hpp"
#include "framework/app.hpp"

namespace {
using namespace velmaris;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A streaming session to the fake service, installed as the page would.
class Session {
public:
    explicit Session(testing::FakeStreamingService& fake)
        : app_(std::span<const framework::CommandName>(), [](std::function<void()> task) { core::runtime().spawn(std::move(task)); }) {
        const cloud_streaming::CloudStreamingConfig config{fake.url("/v3/ws"), "key", "token", "bench", "en", 48000};
        auto connection = cloud_streaming::connect(config);
        if (!connection) throw std::runtime_error(connection.error().full());
        auto channels = std::make_shared<cloud_streaming::SessionChannels>();
        const auto id = cloud_streaming::next_session_id();
        cloud_streaming::AudioSender audio(channels);
        cloud_streaming::spawn_pump({std::move(*connection), &app_, config, config.meeting_id, channels, id, 0});
        auto& slot = cloud_streaming::session_slot();
        std::lock_guard lock(slot.mutex);
        slot.session = cloud_streaming::CloudStreamingSession{id, config.meeting_id, audio, cloud_streaming::StopSender(channels)};
    }
    ~Session() {
        {
            auto& slot = cloud_streaming::session_slot();
            std::lock_guard lock(slot.mutex);
            slot.session.reset();
        }
        cloud_streaming::wait_for_pumps(10s);
    }

private:
    framework::App app_;
};

// A running pipeline fed the way a recording feeds it: through the recording
// state, whose deliver() is the capture target's intake.
struct Pipeline {
    Pipeline() {
        state->start();
        auto segments = audio::make_channel<audio::AudioChunk>();
        manager.start([s = state](audio::ChunkSender sender) { s->set_audio_sender(std::move(sender)); }, segments.sender,
                      48000, std::nullopt, {"Mic", audio::DeviceConnectionType::Wired},
                      {"Out", audio::DeviceConnectionType::Wired}, state->sample_pool());
    }
    void deliver(audio::DeviceRole role, std::span<const float> samples, std::uint64_t id) {
        state->deliver(audio::CapturedChunk{role, samples, id, 48000, samples.size()});
    }
    void finish() {
        state->stop();
        state->set_audio_sender({});
        manager.force_flush();
        manager.stop();
    }
    std::shared_ptr<audio::RecordingState> state = audio::RecordingState::create();
    audio::AudioPipelineManager manager;
};

// 6000 buffers of 10 ms per channel, as the capture callbacks deliver them.
void BM_PipelineMinuteOfTwoChannelAudio(benchmark::State& state) {
    core::log::set_max_level(core::log::Level::Warn);
    testing::FakeStreamingService fake;
    Session session(fake);
    std::size_t frames_before = 0;
    const std::vector<float> buffer(480, 0.1f);
    for (auto _ : state) {
        Pipeline pipeline;
        for (std::uint64_t i = 0; i < 6000; ++i) {
            pipeline.deliver(audio::DeviceRole::Microphone, buffer, i);
            pipeline.deliver(audio::DeviceRole::System, buffer, i);
        }
        pipeline.finish();
        // 100 windows of 600 ms, 6 frames each.
        const auto expected = frames_before + 600;
        fake.wait_until([&](const auto& r) { return !r.empty() && r[0].frames.size() >= expected; }, 30s);
        frames_before = fake.connections()[0].frames.size();
    }
    state.counters["audio_s"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PipelineMinuteOfTwoChannelAudio)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

// From the delivered buffer that completes a window to its first frame at the service.
void BM_PipelineChunkToFrameLatency(benchmark::State& state) {
    core::log::set_max_level(core::log::Level::Warn);
    testing::FakeStreamingService fake;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Clock::time_point> arrivals;
    fake.on_change([&](std::size_t, const std::string& what) {
        if (what != "frame") return;
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        arrived.notify_all();
    });
    Session session(fake);
    Pipeline pipeline;
    const std::vector<float> buffer(4800, 0.1f);
    std::uint64_t id = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) pipeline.deliver(audio::DeviceRole::Microphone, buffer, id++);
        std::this_thread::sleep_for(5ms);
        std::unique_lock lock(mutex);
        const auto first = arrivals.size();
        lock.unlock();
        const auto sent = Clock::now();
        pipeline.deliver(audio::DeviceRole::Microphone, buffer, id++);
        lock.lock();
        arrived.wait_for(lock, 5s, [&] { return arrivals.size() >= first + 6; });
        state.SetIterationTime(std::chrono::duration<double>(arrivals.at(first) - sent).count());
    }
    pipeline.finish();
}
BENCHMARK(BM_PipelineChunkToFrameLatency)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
