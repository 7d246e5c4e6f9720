// A private PulseAudio daemon for one test: its own runtime folder and
// socket, anonymous access, no modules but the protocol, no session bus. The test process is
// pointed at it (PULSE_SERVER) and it is ended by its process id, so tests
// run in parallel without touching each other or a desktop's sound server.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "core/result.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {

class PulseDaemon {
public:
    static core::Result<std::unique_ptr<PulseDaemon>> start();
    ~PulseDaemon();

    pid_t pid() const { return daemon_->pid(); }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Runs pactl against this daemon; its standard output.
    core::Result<std::string> pactl(const std::vector<std::string>& args);
    // The module's index.
    core::Result<int> load_module(const std::string& module, const std::vector<std::string>& args);
    core::Status unload_module(int index);

    // The usual test devices: the speaker "TestSpeaker" (sink test_speaker),
    // a feed sink "MicFeed" and the microphone "TestMic" (a remap source on
    // the feed's monitor), both set as defaults. Returns the microphone's module.
    core::Result<int> load_standard_devices();

    // Plays mono float samples at `rate` on a sink; the player ends by itself.
    core::Result<core::Child> play(const std::string& sink, std::span<const float> samples, std::uint32_t rate);
    // Plays a sound file (any format paplay reads).
    core::Result<core::Child> play_file(const std::string& sink, const std::filesystem::path& file);

    std::map<std::string, std::string> client_environment() const;

private:
    PulseDaemon() = default;
    core::Result<core::Child> start_player(const std::vector<std::string>& argv);
    TempDir dir_{"velmaris-pulse"};
    std::optional<core::Child> daemon_;
    int players_ = 0;
};

// A 440 Hz sine at 0.3 of full scale, 48 kHz mono, to play into the microphone.
std::vector<float> tone(double seconds);

// Starts a daemon or ends the test: skipped normally, failed when CI=true.
#define VELMARIS_START_PULSE(var)                                                    \
    auto var##_started = ::velmaris::testing::PulseDaemon::start();                  \
    if (!var##_started) {                                                            \
        const char* ci = std::getenv("CI");                                          \
        if (ci && std::string(ci) == "true") FAIL() << var##_started.error().message; \
        GTEST_SKIP() << var##_started.error().message;                               \
    }                                                                                \
    auto var = std::move(*var##_started)

}  // namespace velmaris::testing
