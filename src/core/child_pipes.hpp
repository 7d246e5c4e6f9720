// Our ends of a child process's standard-stream pipes (used by Child in
// process.hpp). Every blocking step polls all open pipes together: output
// that arrives while we feed input or wait is kept in memory, so a child
// that fills one pipe never stalls on another.
//
// Owns its descriptors (closed on destruction). Not thread-safe: one thread
// at a time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::core {

class ChildPipes {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Any descriptor may be -1 (that stream is not piped). Makes ours non-blocking.
    ChildPipes(int stdin_fd, int stdout_fd, int stderr_fd);
    ~ChildPipes();
    ChildPipes(const ChildPipes&) = delete;
    ChildPipes& operator=(const ChildPipes&) = delete;

    bool stdin_open() const { return stdin_fd_ >= 0; }
    void close_stdin();

    // Writes every byte of `bytes`. Error texts are the system's ("Broken pipe").
    Status write(std::string_view bytes);

    // Everything up to end-of-file of that stream, including what was kept
    // in passing. Nullopt on the deadline; what was read stays kept.
    Result<std::optional<std::string>> read_stdout_to_end(Deadline deadline);
    Result<std::optional<std::string>> read_stderr_to_end(Deadline deadline);

    // Keeps the output flowing until `done()` holds (asked before each poll)
    // or the deadline passes (then false). `wake_fd` also ends a poll when it
    // becomes readable; `max_sleep_ms` (or -1) bounds each poll.
    Result<bool> pump(Deadline deadline, const std::function<bool()>& done, int wake_fd = -1,
                      int max_sleep_ms = -1);

private:
    Result<bool> pump_with_input(Deadline deadline, const std::function<bool()>& done,
                                 std::string_view* input, int wake_fd, int max_sleep_ms);
    Result<std::optional<std::string>> read_to_end(int& fd, std::string& kept, Deadline deadline);

    int stdin_fd_;
    int stdout_fd_;
    int stderr_fd_;
    std::string stdout_kept_;
    std::string stderr_kept_;
};

}  // namespace velmaris::core
