/*
 * HeadlessWindow keeps a desktop window's state as fields under one mutex. Each operation goes
 * through record(), which logs the name and then asks the window's FailureSwitch, and state
 * changes go through change(), which applies a lambda only after record() succeeds. Closing
 * dispatches Destroyed to the handlers and then tells the manager, which removes the window,
 * detaches it from the event bus and, once no window is left, asks the run loop to exit without a
 * code. Windows created before connect_events() are attached to the bus when it is called.
 */
#include "framework/headless/windows.hpp"

#include <fmt/format.h>

namespace velmaris::framework::headless {

// A window starts focused only when it starts visible and asks for focus: visible false with focus
// true gives an unfocused window.
HeadlessWindow::HeadlessWindow(WindowConfig config, std::weak_ptr<HeadlessWindowManager> manager)
    : config_(std::move(config)),
      manager_(std::move(manager)),
      visible_(config_.visible),
      focused_(config_.visible && config_.focus),
      size_{config_.width, config_.height} {}

// The name is logged before the failure check, so failed calls appear in calls() too.
core::Status HeadlessWindow::record(const std::string& operation) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(operation);
    }
    return failures_.check(operation);
}

// apply runs with mutex_ held, so it must not call any member that locks mutex_ again (std::mutex
// is not recursive).
core::Status HeadlessWindow::change(const std::string& operation, const std::function<void()>& apply) {
    VEL_TRY_STATUS(record(operation));
    std::lock_guard lock(mutex_);
    apply();
    return core::ok();
}

core::Status HeadlessWindow::show() {
    return change("show", [this] { visible_ = true; });
}

core::Status HeadlessWindow::hide() {
    return change("hide", [this] { visible_ = focused_ = false; });
}

core::Status HeadlessWindow::minimize() {
    return change("minimize", [this] {
        minimized_ = true;
        focused_ = false;
    });
}

core::Status HeadlessWindow::unminimize() {
    return change("unminimize", [this] { minimized_ = false; });
}

core::Status HeadlessWindow::set_focus() {
    // As on a desktop: focus never shows a hidden window.
    return change("set_focus", [this] { focused_ = visible_; });
}

core::Status HeadlessWindow::close() {
    // A repeated close is still recorded but returns ok with no event and no manager notice; the
    // test-and-set under the lock lets only one caller raise Destroyed.
    VEL_TRY_STATUS(record("close"));
    {
        std::lock_guard lock(mutex_);
        if (closed_) return core::ok();
        closed_ = true;
        visible_ = false;
        focused_ = false;
    }
    // Handlers and the manager run after the lock is released, since either may call back into
    // this window.
    raise(WindowEventKind::Destroyed);
    if (auto manager = manager_.lock()) manager->closed(config_.label);
    return core::ok();
}

bool HeadlessWindow::is_visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool HeadlessWindow::is_minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}

core::Status HeadlessWindow::set_title(const std::string& title) { return change("set_title", [&] { config_.title = title; }); }

core::Status HeadlessWindow::set_size(LogicalSize size) { return change("set_size", [&] { size_ = size; }); }

core::Status HeadlessWindow::set_position(LogicalPosition position) { return change("set_position", [&] { position_ = position; }); }

core::Result<PhysicalPosition> HeadlessWindow::outer_position() const {
    std::lock_guard lock(mutex_);
    // static_cast<int> drops any fractional part, so a logical x of 10.7 reads back as 10.
    return PhysicalPosition{static_cast<int>(position_.x), static_cast<int>(position_.y)};
}

core::Result<PhysicalSize> HeadlessWindow::inner_size() const {
    std::lock_guard lock(mutex_);
    return PhysicalSize{static_cast<int>(size_.width), static_cast<int>(size_.height)};
}

core::Result<double> HeadlessWindow::scale_factor() const { return 1.0; }

core::Status HeadlessWindow::start_dragging() { return record("start_dragging"); }

core::Status HeadlessWindow::eval(const std::string& script) {
    {
        std::lock_guard lock(mutex_);
        // The script is kept before the failure check, so it stays in scripts() even when "eval"
        // is made to fail.
        scripts_.push_back(script);
    }
    return record("eval");
}

core::Status HeadlessWindow::open_devtools() { return change("open_devtools", [this] { devtools_ = true; }); }

void HeadlessWindow::on_event(WindowEventHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

std::vector<std::string> HeadlessWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> HeadlessWindow::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

std::vector<std::string> HeadlessWindow::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool HeadlessWindow::is_focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

bool HeadlessWindow::is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool HeadlessWindow::devtools_open() const {
    std::lock_guard lock(mutex_);
    return devtools_;
}

std::string HeadlessWindow::title() const {
    std::lock_guard lock(mutex_);
    return config_.title;
}

std::size_t HeadlessWindow::handler_count() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
}

void HeadlessWindow::dispatch(WindowEvent& event) {
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        // Handlers are copied under the lock and run after it, so a handler can register handlers
        // or call window members; one added during dispatch first runs on the next event.
        handlers = handlers_;
    }
    for (auto& handler : handlers) handler(event);
}

bool HeadlessWindow::request_close() {
    WindowEvent event(WindowEventKind::CloseRequested);
    // The event is passed by reference so a handler can mark the close as prevented.
    dispatch(event);
    if (event.close_prevented()) return false;
    // False when a handler prevented the close or when "close" is made to fail.
    return close().has_value();
}

void HeadlessWindow::raise(WindowEventKind kind) {
    WindowEvent event(kind);
    dispatch(event);
}

core::Status HeadlessWindow::deliver(const std::string& message) {
    // A failed delivery is not stored in received() and is not logged in calls().
    VEL_TRY_STATUS(failures_.check("deliver"));
    std::lock_guard lock(mutex_);
    received_.push_back(message);
    return core::ok();
}

// ------------------------------------------------------------------ manager --

HeadlessWindowManager::HeadlessWindowManager(std::shared_ptr<RunLoop> run_loop) : run_loop_(std::move(run_loop)) {}

std::shared_ptr<Window> HeadlessWindowManager::get(const std::string& label) const { return window(label); }

std::shared_ptr<HeadlessWindow> HeadlessWindowManager::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

core::Result<std::shared_ptr<Window>> HeadlessWindowManager::create(const WindowConfig& config) {
    VEL_TRY_STATUS(failures_.check("create"));
    // weak_from_this() is empty unless the manager is owned by a shared_ptr, and then close()
    // never reaches it; on a duplicate label this new window is simply dropped.
    auto window = std::make_shared<HeadlessWindow>(config, weak_from_this());
    {
        std::lock_guard lock(mutex_);
        if (windows_.contains(config.label))
            return core::fail(fmt::format("a window with the label `{}` already exists", config.label));
        windows_.emplace(config.label, window);
    }
    // Attached after the lock is released, because attach() takes mutex_ itself.
    attach(window);
    return std::shared_ptr<Window>(window);
}

std::vector<std::string> HeadlessWindowManager::labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [label, window] : windows_) out.push_back(label);
    return out;
}

void HeadlessWindowManager::connect_events(EventBus& bus) {
    std::vector<std::shared_ptr<HeadlessWindow>> existing;
    {
        std::lock_guard lock(mutex_);
        // The bus is stored and the existing windows copied under one lock, so a window created
        // meanwhile is attached either here or by create().
        bus_ = &bus;
        for (const auto& [label, window] : windows_) existing.push_back(window);
    }
    for (const auto& window : existing) attach(window);
}

void HeadlessWindowManager::attach(const std::shared_ptr<HeadlessWindow>& window) {
    EventBus* bus;
    {
        std::lock_guard lock(mutex_);
        bus = bus_;
    }
    if (!bus) return;
    // The bus holds only a weak pointer; a message for a window already gone is answered ok and
    // dropped.
    bus->attach_window(window->label(), [weak = std::weak_ptr<HeadlessWindow>(window)](const std::string& message) {
        if (auto target = weak.lock()) return target->deliver(message);
        return core::Status(core::ok());
    });
}

void HeadlessWindowManager::closed(const std::string& label) {
    EventBus* bus;
    bool last;
    {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
        bus = bus_;
        // Checked after the erase, so closing the only window makes last true; with no run loop no
        // exit is requested.
        last = windows_.empty();
    }
    if (bus) bus->detach_window(label);
    if (last && run_loop_) run_loop_->request_exit_without_code();
}

}  // namespace velmaris::framework::headless
