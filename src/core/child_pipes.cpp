/*
 * Runs a child process's stdin, stdout and stderr pipes through one poll loop. The constructor
 * makes the descriptors non-blocking. write, the read-to-end calls and pump all run
 * pump_with_input. Each round it polls both output pipes, stdin while input remains, and an
 * optional wake descriptor. Output goes into stdout_kept_ and stderr_kept_, and input is written
 * as stdin accepts it. A pipe that reaches end-of-file is closed and its descriptor becomes -1,
 * which is how read_to_end learns it is done.
 */
#include "core/child_pipes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace velmaris::core {
namespace {

std::string error_text(int error) { return std::generic_category().message(error); }

// Setting -1 makes a second close a no-op and takes the pipe out of the next poll.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes without letting SIGPIPE end the process when the reader is gone:
// the signal is blocked for this thread and a SIGPIPE raised by this write
// is consumed, so only EPIPE remains.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_only, previous, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // A SIGPIPE already pending before the write belongs to someone else and must stay pending.
    // Only one raised by this write is consumed.
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int saved = errno;
    if (written < 0 && saved == EPIPE && !already_pending) {
        const timespec zero{};
        // A zero timeout takes the pending signal without waiting, and the call is retried if
        // interrupted.
        while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // The mask is restored only after the signal was consumed, so it cannot be delivered late.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls may overwrite errno, and callers decide on EPIPE or EAGAIN from it.
    errno = saved;
    return written;
}

// Reads what one output pipe has; closes it at end-of-file.
void drain(int& fd, std::string& kept) {
    std::array<char, 65536> buffer;
    // One read of at most 64 KiB per ready event. Anything left is picked up on the next poll
    // round.
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
        kept.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(fd);
    }
}

int poll_timeout_ms(ChildPipes::Deadline deadline, int max_sleep_ms) {
    int timeout = -1;
    if (deadline) {
        // Rounding up keeps a deadline 0.3 ms away from becoming a 0 ms busy poll. A deadline
        // already past clamps to 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    // Example: a deadline 500 ms away with max_sleep_ms 100 gives 100. No deadline and 100 gives
    // 100. No deadline and -1 gives -1, which waits without limit.
    if (max_sleep_ms >= 0 && (timeout < 0 || timeout > max_sleep_ms)) timeout = max_sleep_ms;
    return timeout;
}

}  // namespace

ChildPipes::ChildPipes(int stdin_fd, int stdout_fd, int stderr_fd)
    : stdin_fd_(stdin_fd), stdout_fd_(stdout_fd), stderr_fd_(stderr_fd) {
    for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

ChildPipes::~ChildPipes() {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
}

void ChildPipes::close_stdin() { close_fd(stdin_fd_); }

Status ChildPipes::write(std::string_view bytes) {
    // There is no deadline, so this returns only when every byte is written or an error occurs.
    // input points at `bytes`, whose prefix shrinks as writes succeed.
    auto written = pump_with_input(std::nullopt, [&] { return bytes.empty(); }, &bytes, -1, -1);
    if (!written) return fail(written.error());
    return ok();
}

Result<std::optional<std::string>> ChildPipes::read_stdout_to_end(Deadline deadline) {
    return read_to_end(stdout_fd_, stdout_kept_, deadline);
}

Result<std::optional<std::string>> ChildPipes::read_stderr_to_end(Deadline deadline) {
    return read_to_end(stderr_fd_, stderr_kept_, deadline);
}

Result<std::optional<std::string>> ChildPipes::read_to_end(int& fd, std::string& kept, Deadline deadline) {
    // A pump failure is passed straight up. false means the deadline passed before the pipe
    // closed.
    const bool finished = VEL_TRY(pump(deadline, [&] { return fd < 0; }));
    if (!finished) return std::nullopt;
    // The caller gets the kept text and the buffer is left empty.
    return std::exchange(kept, {});
}

Result<bool> ChildPipes::pump(Deadline deadline, const std::function<bool()>& done, int wake_fd,
                              int max_sleep_ms) {
    return pump_with_input(deadline, done, nullptr, wake_fd, max_sleep_ms);
}

Result<bool> ChildPipes::pump_with_input(Deadline deadline, const std::function<bool()>& done,
                                         std::string_view* input, int wake_fd, int max_sleep_ms) {
    while (!done()) {
        std::array<pollfd, 4> fds{};
        std::size_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(stdout_fd_, POLLIN);
        watch(stderr_fd_, POLLIN);
        // stdin is watched only while input remains. pump passes nullptr, so it never writes.
        if (input && !input->empty()) watch(stdin_fd_, POLLOUT);
        watch(wake_fd, POLLIN);
        // With no descriptor and no bound on the sleep, poll would block forever.
        if (count == 0 && max_sleep_ms < 0) return fail("nothing left to wait for");

        const int ready = ::poll(fds.data(), count, poll_timeout_ms(deadline, max_sleep_ms));
        // An interrupted poll just starts the next round, because ready is negative and the loop
        // below is skipped.
        if (ready < 0 && errno != EINTR) return fail(error_text(errno));
        for (std::size_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0) continue;
            // Matching is done against the current members. A pipe closed earlier in this round
            // has become -1 and no longer matches.
            if (fds[i].fd == stdout_fd_) {
                drain(stdout_fd_, stdout_kept_);
            } else if (fds[i].fd == stderr_fd_) {
                drain(stderr_fd_, stderr_kept_);
            } else if (fds[i].fd == stdin_fd_) {
                const ssize_t wrote = write_without_sigpipe(stdin_fd_, input->data(), input->size());
                // Partial writes shrink the remaining input and the rest goes on a later round.
                if (wrote > 0) input->remove_prefix(static_cast<std::size_t>(wrote));
                else if (errno != EAGAIN && errno != EINTR) return fail(error_text(errno));
            }
        }
        // Once the deadline passes, done() is asked once more, so work finished in the last round
        // still counts as finished.
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return done();
    }
    return true;
}

}  // namespace velmaris::core
