// Headless windows: each records every call made on it (in order, failed ones
// too), keeps its visible and minimized flags, the scripts it was asked to run
// and the event messages it received, and fails an operation on request.
//
// A test raises window events itself (request_close()). A window that closes
// leaves the manager; when the last one went away the run loop gets an exit
// request without a code, as a desktop backend does.
//
// Thread-safety: every member may be called from any thread; event handlers
// run on the thread that raises the event (the main thread in tests).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/event_bus.hpp"
#include "framework/headless/failures.hpp"
#include "framework/run_loop.hpp"
#include "framework/window.hpp"

namespace velmaris::framework::headless {

class HeadlessWindowManager;

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(WindowConfig config, std::weak_ptr<HeadlessWindowManager> manager);

    const std::string& label() const override { return config_.label; }

    core::Status show() override;
    core::Status hide() override;
    core::Status minimize() override;
    core::Status unminimize() override;
    core::Status set_focus() override;
    core::Status close() override;
    bool is_visible() const override;
    bool is_minimized() const override;

    core::Status set_title(const std::string& title) override;
    core::Status set_size(LogicalSize size) override;
    core::Status set_position(LogicalPosition position) override;
    core::Result<PhysicalPosition> outer_position() const override;
    core::Result<PhysicalSize> inner_size() const override;
    core::Result<double> scale_factor() const override;
    core::Status start_dragging() override;

    core::Status eval(const std::string& script) override;
    core::Status open_devtools() override;

    void on_event(WindowEventHandler handler) override;

    // ---- for tests ----
    // Operation names in call order: "show", "hide", "set_focus", "eval", …
    std::vector<std::string> calls() const;
    std::vector<std::string> scripts() const;
    // Event messages delivered through the event bus.
    std::vector<std::string> received() const;
    bool is_focused() const;
    bool is_closed() const;
    bool devtools_open() const;
    std::string title() const;
    std::size_t handler_count() const;
    FailureSwitch& failures() { return failures_; }

    // Runs the handlers with a close request; closes the window unless one
    // prevented it. True when it closed.
    bool request_close();
    // Runs the handlers with any other event.
    void raise(WindowEventKind kind);
    // Takes one event message from the bus ("deliver" can be made to fail).
    core::Status deliver(const std::string& message);

private:
    // Records the call and answers the planned failure, if any.
    core::Status record(const std::string& operation);
    // Records the call and, unless it fails, applies the change under the lock.
    core::Status change(const std::string& operation, const std::function<void()>& apply);
    void dispatch(WindowEvent& event);

    WindowConfig config_;
    std::weak_ptr<HeadlessWindowManager> manager_;
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> scripts_;
    std::vector<std::string> received_;
    std::vector<WindowEventHandler> handlers_;
    bool visible_;
    bool minimized_ = false;
    bool focused_;
    bool closed_ = false;
    bool devtools_ = false;
    LogicalSize size_;
    LogicalPosition position_;
};

class HeadlessWindowManager final : public WindowManager,
                                    public std::enable_shared_from_this<HeadlessWindowManager> {
public:
    explicit HeadlessWindowManager(std::shared_ptr<RunLoop> run_loop);

    std::shared_ptr<Window> get(const std::string& label) const override;
    core::Result<std::shared_ptr<Window>> create(const WindowConfig& config) override;
    std::vector<std::string> labels() const override;
    void connect_events(EventBus& bus) override;

    // ---- for tests ----
    std::shared_ptr<HeadlessWindow> window(const std::string& label) const;
    // "create" fails on request.
    FailureSwitch& failures() { return failures_; }

private:
    friend class HeadlessWindow;
    void closed(const std::string& label);
    void attach(const std::shared_ptr<HeadlessWindow>& window);

    std::shared_ptr<RunLoop> run_loop_;
    FailureSwitch failures_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<HeadlessWindow>> windows_;
    EventBus* bus_ = nullptr;
};

}  // namespace velmaris::framework::headless
