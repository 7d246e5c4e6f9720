// Starting outside programs (xdg-open, FFmpeg) with an argument vector,
// never through a shell: each argument reaches the program exactly as given.
// The program is looked up on this process's PATH. The child gets no file
// descriptor of ours other than its standard streams.
//
// Errors read "Failed to start xdg-open: No such file or directory".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace velmaris::core {

// What one standard stream of the child is connected to.
enum class Stdio { Inherit, Null, Pipe };

struct SpawnOptions {
    Stdio stdin_mode = Stdio::Inherit;
    Stdio stdout_mode = Stdio::Inherit;
    Stdio stderr_mode = Stdio::Inherit;
    // Set or replaced in the child; the rest of our environment is inherited.
    std::map<std::string, std::string> environment;
    // The child's working folder; empty keeps ours.
    std::filesystem::path working_dir;
};

struct ExitStatus {
    int code = -1;   // the exit code; -1 when a signal ended it or it is unknown
    int signal = 0;  // the signal that ended it; 0 for none
    bool success() const { return signal == 0 && code == 0; }
    // "exit code 3", "signal 9", "unknown status".
    std::string describe() const;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// Fire and forget, for openers: starts the program in a session of its own
// (it outlives us and our terminal's signals) and reaps it in the background
// once it ends, so no zombie remains. Never blocks on the child.
Status spawn_detached(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// A started program with optional pipes to its standard streams.
//
// Reading, writing and waiting move data through every open pipe at once, so
// a child that fills its output while we feed its input never deadlocks us;
// output read in passing is kept for read_stdout() / read_stderr().
//
// Thread-safety: one thread at a time uses a Child, except kill() and
// exit_status(), which any thread may call meanwhile (a watchdog stopping a
// stuck encoder). Destroying a Child closes its pipes and leaves the process
// to end by itself; it is reaped in the background. Call kill() first to
// stop it. A moved-from Child may only be destroyed or assigned to.
class Child {
public:
    static Result<Child> start(const std::vector<std::string>& argv, const SpawnOptions& options = {});

    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    pid_t pid() const;
    // argv[0] as given; names the program in error texts.
    const std::string& program() const;

    // Blocks until every byte was taken. Fails with "Failed to write to
    // <program>: Broken pipe" once the child stopped reading.
    Status write_stdin(std::string_view bytes);
    // Sends end-of-file. Idempotent.
    void close_stdin();

    // Everything up to end-of-file (including what was kept in passing).
    // On a time-out the bytes read so far stay for the next call.
    Result<std::string> read_stdout(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    Result<std::string> read_stderr(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Waits for the process to end (once ended, answers at once). A time-out
    // answers "Timed out waiting for <program>" and leaves it running.
    Result<ExitStatus> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Sends the signal unless the process was already reaped.
    Status kill(int signal = SIGKILL);

    // Set once wait() has seen the process end.
    std::optional<ExitStatus> exit_status() const;

private:
    struct Impl;
    explicit Child(std::unique_ptr<Impl> impl);
    static Result<Child> launch(const std::vector<std::string>& argv, const SpawnOptions& options,
                                bool own_session);
    friend Status spawn_detached(const std::vector<std::string>&, const SpawnOptions&);

    std::unique_ptr<Impl> impl_;
};

}  // namespace velmaris::core
