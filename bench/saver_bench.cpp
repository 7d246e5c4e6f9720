// Stop-to-saved for a 60-minute recording: synthetic audio goes through the
// recording saver (120 checkpoints of 30 s, encoded by the real FFmpeg, not
// timed); the time measured runs from the stop, right after the last
// checkpoint, until audio.mp4, transcripts.json and metadata.json are
// written. Run by hand (the set-up takes one to three minutes):
//   build/bench/velmaris_bench --benchmark_filter=Saver
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "audio/recording_saver.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"
#include "support/audio_files.hpp"
#include "support/temp_dir.hpp"

namespace {
using namespace velmaris;
using Clock = std::chrono::steady_clock;

void BM_SaverStopToSavedSixtyMinutes(benchmark::State& state) {
    core::log::set_max_level(core::log::Level::Warn);
    framework::App app(std::span<const framework::CommandName>(),
                       [](std::function<void()> task) { core::runtime().spawn(std::move(task)); });
    constexpr std::size_t kWindow = 28800;
    const auto window = testing::tone(kWindow, audio::kRecordingSampleRate);
    for (auto _ : state) {
        testing::TempDir dir("velmaris-saver-bench");
        audio::RecordingSaver saver(dir.path());
        saver.set_meeting_name("Sixty minutes");
        auto sender = saver.start_accumulation();
        const auto folder = *saver.meeting_folder();
        for (std::size_t i = 0; i < 60 * 60 * audio::kRecordingSampleRate / kWindow; ++i) {
            audio::AudioChunk chunk;
            chunk.samples = window;
            sender.send(std::move(chunk));
            // Paced a little ahead of the encoder, as a live recording would be.
            if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sender.reset();
        if (!testing::wait_for_file(folder / ".checkpoints/audio_chunk_119.mp4", std::chrono::minutes(10))) {
            state.SkipWithError("checkpoints were not written");
            break;
        }
        const auto start = Clock::now();
        auto saved = saver.stop_and_save(app, 3600.0);
        const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!saved) {
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["audio_minutes"] = testing::probe_duration(**saved).value_or(0) / 60.0;
    }
}
BENCHMARK(BM_SaverStopToSavedSixtyMinutes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
