// The event loop of the application and its run events.
//
// run() drives the program on the main thread until it exits: it reports
// Ready once (after the windows of the configuration exist and the setup
// hook has run), then ExitRequested and Exit. An exit request with a code
// comes from request_exit(); one without a code from the last window going
// away. The handler may prevent an ExitRequested; otherwise Exit follows and
// run() returns the code (0 when none was given).
#pragma once

#include <functional>
#include <optional>

namespace velmaris::framework {

enum class RunEventKind { Ready, ExitRequested, Exit };

class RunEvent {
public:
    explicit RunEvent(RunEventKind kind, std::optional<int> exit_code = std::nullopt)
        : kind_(kind), exit_code_(exit_code) {}
    RunEventKind kind() const { return kind_; }
    // Present on ExitRequested when the program asked to exit with a code.
    std::optional<int> exit_code() const { return exit_code_; }
    void prevent_exit() { prevented_ = true; }
    bool exit_prevented() const { return prevented_; }

private:
    RunEventKind kind_;
    std::optional<int> exit_code_;
    bool prevented_ = false;
};

using RunEventHandler = std::function<void(RunEvent&)>;

class RunLoop {
public:
    virtual ~RunLoop() = default;
    // Blocks the calling (main) thread until the program exits; returns the exit code.
    virtual int run(RunEventHandler handler) = 0;
    // May be called from any thread.
    virtual void request_exit(int code) = 0;
    // Raised by the window layer when the last window went away.
    virtual void request_exit_without_code() = 0;
};

}  // namespace velmaris::framework
