/*
 * Runs the headless loop on the main-thread queue and turns exit requests into ExitRequested
 * events that the handler may prevent.
 */
#include "framework/headless/run_loop.hpp"

#include <chrono>

namespace velmaris::framework::headless {

HeadlessRunLoop::HeadlessRunLoop(std::shared_ptr<HeadlessMainThread> main_thread) : main_(std::move(main_thread)) {}

int HeadlessRunLoop::run(RunEventHandler handler) {
    main_->bind_to_current_thread();
    main_->open_waits();
    handler_ = handler ? std::move(handler) : [](RunEvent&) {};
    exit_code_.reset();
    running_ = true;

    RunEvent ready(RunEventKind::Ready);
    handler_(ready);
    // Requests handled before run, while handler_ was null, are replayed now; exchange empties the
    // list so no later run repeats them.
    for (const auto code : std::exchange(early_requests_, {})) {
        if (exit_code_) break;
        handle_request(code);
    }
    while (!exit_code_) main_->run_one(std::chrono::milliseconds(100));

    RunEvent exit(RunEventKind::Exit);
    handler_(exit);
    // Tasks still queued never run: release every thread waiting for one.
    main_->close_waits();
    running_ = false;
    // Clearing the handler makes requests after run queue up for the next run.
    handler_ = nullptr;
    return *exit_code_;
}

void HeadlessRunLoop::request_exit(int code) { post_request(code); }

void HeadlessRunLoop::request_exit_without_code() { post_request(std::nullopt); }

void HeadlessRunLoop::post_request(std::optional<int> code) {
    // The weak pointer lets a request still queued after the loop is destroyed do nothing.
    main_->post([weak = weak_from_this(), code] {
        if (auto self = weak.lock()) self->handle_request(code);
    });
}

void HeadlessRunLoop::handle_request(std::optional<int> code) {
    if (exit_code_) return;
    if (!handler_) {
        early_requests_.push_back(code);
        return;
    }
    RunEvent requested(RunEventKind::ExitRequested, code);
    handler_(requested);
    // Without a code the loop exits with 0.
    if (!requested.exit_prevented()) exit_code_ = code.value_or(0);
}

}  // namespace velmaris::framework::headless
