// The audio path from the pipeline to the streaming service: CPU time for a
// minute of two-channel audio, and the time from the chunk that completes a
// window to the first frame of it at the service. The capture intake itself
// (resampling, filters) is not part of this path. Run by hand:
//   build/bench/velmaris_bench --benchmark_filter=Pipeline
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/pipeline.hpp"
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

struct Pipeline {
    Pipeline() {
        auto segments = audio::make_channel<audio::AudioChunk>();
        manager.start([this](audio::ChunkSender sender) { capture = std::move(sender); }, segments.sender, 48000,
                      std::nullopt, {"Mic", audio::DeviceConnectionType::Wired}, {"Out", audio::DeviceConnectionType::Wired});
    }
    void finish() {
        capture.reset();
        manager.force_flush();
        manager.stop();
    }
    audio::AudioPipelineManager manager;
    audio::ChunkSender capture;
};

audio::AudioChunk chunk(audio::DeviceRole role, std::size_t samples, std::uint64_t id) {
    return audio::AudioChunk{std::vector<float>(samples, 0.1f), 0.01 * static_cast<double>(id), id, 48000, role};
}

// 6000 chunks of 10 ms per channel, as the capture callbacks deliver them.
void BM_PipelineMinuteOfTwoChannelAudio(benchmark::State& state) {
    core::log::set_max_level(core::log::Level::Warn);
    testing::FakeStreamingService fake;
    Session session(fake);
    std::size_t frames_before = 0;
    for (auto _ : state) {
        Pipeline pipeline;
        for (std::uint64_t i = 0; i < 6000; ++i) {
            pipeline.capture.send(chunk(audio::DeviceRole::Microphone, 480, i));
            pipeline.capture.send(chunk(audio::DeviceRole::System, 480, i));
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

// From the capture chunk that completes a window to its first frame at the service.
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
    std::uint64_t id = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) pipeline.capture.send(chunk(audio::DeviceRole::Microphone, 4800, id++));
        std::this_thread::sleep_for(5ms);
        std::unique_lock lock(mutex);
        const auto first = arrivals.size();
        lock.unlock();
        const auto sent = Clock::now();
        pipeline.capture.send(chunk(audio::DeviceRole::Microphone, 4800, id++));
        lock.lock();
        arrived.wait_for(lock, 5s, [&] { return arrivals.size() >= first + 6; });
        state.SetIterationTime(std::chrono::duration<double>(arrivals.at(first) - sent).count());
    }
    pipeline.finish();
}
BENCHMARK(BM_PipelineChunkToFrameLatency)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
