/*
 * Runs a private sound server for a test and drives it through the command-line tools. start
 * launches the daemon with no default modules and only a Unix socket protocol module. It points
 * this process at that socket, then polls with `pactl info` until the daemon answers or exits.
 * Every helper runs its tool with client_environment, so pactl, pacat and paplay reach this
 * daemon's socket. The destructor ends the daemon by signal and waits for it. Players write their
 * samples to numbered files in the daemon's folder.
 */
#include "pulse_daemon.hpp"

#include <cmath>
#include <cstdlib>
#include <thread>

namespace velmaris::testing {
namespace {

using namespace std::chrono_literals;

}  // namespace

std::map<std::string, std::string> PulseDaemon::client_environment() const {
    const std::string d = dir_.path().string();
    // Clients get the temp folder as home and runtime folder, plus an explicit server address, so
    // they never fall back to a desktop sound server.
    return {{"HOME", d}, {"XDG_RUNTIME_DIR", d}, {"PULSE_SERVER", "unix:" + d + "/native"}};
}

core::Result<std::unique_ptr<PulseDaemon>> PulseDaemon::start() {
    // The constructor is private, so new is used; the temp folder exists before the daemon is
    // spawned.
    std::unique_ptr<PulseDaemon> daemon(new PulseDaemon());
    const std::string d = daemon->dir().string();
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Null;
    options.stderr_mode = core::Stdio::Null;
    // No session bus: daemons of parallel tests would contend for its one server name.
    options.environment = {{"HOME", d},
                           {"XDG_RUNTIME_DIR", d},
                           {"XDG_CONFIG_HOME", d + "/config"},
                           {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    // -n skips the default startup script, so the -L protocol module is the only module loaded. An
    // idle time of -1 keeps the daemon alive between tests' calls, and anonymous auth lets clients
    // connect without a cookie.
    auto child = core::Child::start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--disable-shm=yes", "--log-target=stderr",
                                     "-L", "module-native-protocol-unix socket=" + d + "/native auth-anonymous=1"},
                                    options);
    if (!child) return core::fail("The PulseAudio daemon could not be started: " + child.error().message);
    daemon->daemon_.emplace(std::move(*child));
    // libpulse in this process talks to our daemon only.
    ::setenv("PULSE_SERVER", ("unix:" + d + "/native").c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // A zero wait only checks whether the child has already ended; a daemon that ended means
        // startup failed, and its exit is reported.
        if (auto ended = daemon->daemon_->wait(0ms)) {
            return core::fail("The PulseAudio daemon ended at start: " + ended->describe());
        }
        // A successful `pactl info` means the socket accepts clients; each try is 50 ms apart, for
        // up to ten seconds.
        if (daemon->pactl({"info"})) return daemon;
        std::this_thread::sleep_for(50ms);
    }
    return core::fail("The PulseAudio daemon did not answer within 10 seconds");
}

PulseDaemon::~PulseDaemon() {
    // A daemon that never started has nothing to end.
    if (!daemon_) return;
    (void)daemon_->kill(SIGTERM);
    // SIGTERM gets five seconds; a daemon still running after that is sent SIGKILL and waited on
    // again.
    if (!daemon_->wait(5s)) {
        (void)daemon_->kill(SIGKILL);
        (void)daemon_->wait(5s);
    }
}

core::Result<std::string> PulseDaemon::pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    options.environment = client_environment();
    auto child = VEL_TRY(core::Child::start(argv, options));
    // Output is read before waiting, so a child that writes much output is not blocked on a full
    // pipe while we wait for it.
    auto out = child.read_stdout(10s);
    auto status = child.wait(10s);
    if (!status) {
        (void)child.kill();
        return core::fail(status.error());
    }
    if (!status->success()) {
        auto err = child.read_stderr(1s);
        // The failure message names the subcommand and includes pactl's error output, or nothing
        // if that could not be read.
        return core::fail("pactl " + args.front() + " failed: " + (err ? *err : std::string()));
    }
    return out ? *out : std::string();
}

core::Result<int> PulseDaemon::load_module(const std::string& module, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"load-module", module};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = VEL_TRY(pactl(argv));
    try {
        // pactl prints the new module's index; stoi skips leading whitespace and stops at the
        // newline, and anything unparsable becomes an error carrying the output.
        return std::stoi(out);
    } catch (...) {
        return core::fail("pactl load-module answered: " + out);
    }
}

core::Status PulseDaemon::unload_module(int index) {
    VEL_TRY(pactl({"unload-module", std::to_string(index)}));
    return core::ok();
}

// Loads the speaker sink, the feed sink and the microphone, in that order, because the microphone
// remaps the feed's monitor, which must exist first.
core::Result<int> PulseDaemon::load_standard_devices() {
    VEL_TRY(load_module("module-null-sink",
                        {"sink_name=test_speaker", "sink_properties=device.description=TestSpeaker"}));
    VEL_TRY(load_module("module-null-sink", {"sink_name=mic_feed", "sink_properties=device.description=MicFeed"}));
    int mic = VEL_TRY(load_module("module-remap-source", {"master=mic_feed.monitor", "source_name=test_mic",
                                                          "source_properties=device.description=TestMic"}));
    // Setting both defaults makes start calls without explicit devices use these test devices.
    VEL_TRY(pactl({"set-default-sink", "test_speaker"}));
    VEL_TRY(pactl({"set-default-source", "test_mic"}));
    return mic;
}

core::Result<core::Child> PulseDaemon::play(const std::string& sink, std::span<const float> samples,
                                            std::uint32_t rate) {
    // players_ gives each play its own file, so a second tone never overwrites one still being
    // played.
    const auto file = dir_.path() / ("tone-" + std::to_string(players_++) + ".raw");
    // The floats are written as raw bytes as they lie in memory, and pacat reads them back as
    // 32-bit little-endian mono floats.
    write_file(file, std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size_bytes()));
    return start_player({"pacat", "--playback", "--raw", "--format=float32le", "--rate=" + std::to_string(rate),
                         "--channels=1", "--device=" + sink, file.string()});
}

core::Result<core::Child> PulseDaemon::play_file(const std::string& sink, const std::filesystem::path& file) {
    return start_player({"paplay", "--device=" + sink, file.string()});
}

core::Result<core::Child> PulseDaemon::start_player(const std::vector<std::string>& argv) {
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Null;
    options.stderr_mode = core::Stdio::Null;
    options.environment = client_environment();
    return core::Child::start(argv, options);
}

std::vector<float> tone(double seconds) {
    // The sample count is truncated, so tone(1.5) gives 72000 samples and tone(1.0) gives 48000.
    std::vector<float> samples(static_cast<std::size_t>(48000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 2 * M_PI * 440 / 48000));
    return samples;
}

}  // namespace velmaris::testing
