/*
 * Turns SIGINT and SIGTERM into exit requests on a run loop. The signal handler only writes the
 * signal number as one byte into a pipe. A detached watcher thread blocks reading that pipe and
 * calls request_exit(0) on whichever run loop is registered at that moment. The registration sits
 * in one function-local Watcher under its mutex, so the loop can be changed at any time while the
 * pipe, handlers and thread are set up once.
 */
#include "framework/headless/termination.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace velmaris::framework::headless {
namespace {

// The handler may only do async-signal-safe work: it writes the signal
// number into a pipe that a watcher thread reads.
int g_signal_pipe[2] = {-1, -1};

// errno is saved and restored around write() so the interrupted code never sees it changed.
void on_signal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = write(g_signal_pipe[1], &byte, 1);
    // A second signal gets the default action (ends the process).
    std::signal(signal, SIG_DFL);
    errno = saved;
}

// run_loop is weak so the watcher never keeps a loop alive; installed marks the one-time setup as
// done.
struct Watcher {
    std::mutex mutex;
    std::weak_ptr<RunLoop> run_loop;
    bool installed = false;
};

Watcher& watcher() {
    static Watcher instance;
    return instance;
}

void watch() {
    for (;;) {
        unsigned char byte = 0;
        const auto got = read(g_signal_pipe[0], &byte, 1);
        // A read interrupted by a signal is retried; end of file or any other error ends the
        // thread.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        std::shared_ptr<RunLoop> loop;
        {
            // The lock is held only to copy the pointer, so request_exit runs without it; when the
            // loop has expired the byte is dropped.
            std::lock_guard lock(watcher().mutex);
            loop = watcher().run_loop.lock();
        }
        if (loop) loop->request_exit(0);
    }
}

}  // namespace

core::Status exit_on_termination_signals(std::weak_ptr<RunLoop> run_loop) {
    auto& w = watcher();
    std::lock_guard lock(w.mutex);
    // The loop is stored before the installed check, so a repeated call only retargets the
    // requests.
    w.run_loop = std::move(run_loop);
    if (w.installed) return core::ok();
    // The pipe exists before the handlers are installed, so a signal arriving right after
    // sigaction finds a write end.
    if (pipe2(g_signal_pipe, O_CLOEXEC) != 0)
        return core::fail(fmt::format("Failed to watch for termination signals: {}", std::strerror(errno)));
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
        return core::fail(fmt::format("Failed to watch for termination signals: {}", std::strerror(errno)));
    std::thread(watch).detach();
    w.installed = true;
    return core::ok();
}

}  // namespace velmaris::framework::headless
