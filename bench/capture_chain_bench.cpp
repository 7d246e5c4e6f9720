// The capture chain on the device thread: CPU time per second of stereo
// audio, and heap allocations per device buffer (which must stay at 0).
// Run by hand: build/bench/velmaris_bench --benchmark_filter=CaptureChain
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/capture_processor.hpp"
#include "core/log.hpp"
#include "support/allocation_counter.hpp"

namespace velmaris::audio {
namespace {

class NullTarget : public CaptureTarget {
public:
    bool is_recording() const override { return true; }
    bool has_fatal_error() const override { return false; }
    void set_device(DeviceRole, SharedDevice) override {}
    SharedDevice device(DeviceRole) const override { return nullptr; }
    void update_last_audio_time() override {}
    void deliver(const CapturedChunk& chunk) override {
        for (float s : chunk.samples) sum += s;
    }
    void report_error(AudioErrorKind) override {}
    float sum = 0.0f;
};

// args: device rate, role (0 microphone, 1 system). Buffers of 20 ms.
void BM_CaptureChain(benchmark::State& state) {
    core::log::set_max_level(core::log::Level::Error);
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const auto role = state.range(1) == 0 ? DeviceRole::Microphone : DeviceRole::System;
    auto target = std::make_shared<NullTarget>();
    auto device = std::make_shared<const AudioDevice>(AudioDevice{"Bench Device", AudioDeviceType::Input});
    auto processor = create_capture_processor(device, target, rate, 2, role);

    const std::size_t frames = rate / 50;
    std::vector<float> second(static_cast<std::size_t>(rate) * 2);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i / 2) / rate));
    }
    // Warm up: the meter and the converter settle in.
    for (std::size_t off = 0; off + frames * 2 <= second.size(); off += frames * 2) {
        processor->handle_samples({second.data() + off, frames * 2});
    }
    long buffers = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        testing::AllocationCounter counter;
        for (std::size_t off = 0; off + frames * 2 <= second.size(); off += frames * 2) {
            processor->handle_samples({second.data() + off, frames * 2});
            ++buffers;
        }
        allocations += counter.count();
    }
    benchmark::DoNotOptimize(target->sum);
    state.counters["allocs_per_buffer"] = static_cast<double>(allocations) / static_cast<double>(buffers);
    // One iteration is one second of audio: the CPU column is CPU per audio second.
    state.SetLabel(role == DeviceRole::Microphone ? "microphone chain, 1 s stereo" : "system chain, 1 s stereo");
}

BENCHMARK(BM_CaptureChain)->Args({48000, 0})->Args({48000, 1})->Args({44100, 0})->Args({16000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmaris::audio
