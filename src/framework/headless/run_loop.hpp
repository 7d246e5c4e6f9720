// The headless event loop: run() reports Ready, then runs the main thread's
// tasks until an exit request goes through, and reports Exit.
//
// Exit requests (from any thread) travel as tasks on the main thread, so
// they are handled in order with everything else posted there. A request
// made before run() is held and handled right after Ready.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "framework/headless/main_thread.hpp"
#include "framework/run_loop.hpp"

namespace velmaris::framework::headless {

class HeadlessRunLoop final : public RunLoop, public std::enable_shared_from_this<HeadlessRunLoop> {
public:
    explicit HeadlessRunLoop(std::shared_ptr<HeadlessMainThread> main_thread);

    int run(RunEventHandler handler) override;
    void request_exit(int code) override;
    void request_exit_without_code() override;

    bool running() const { return running_.load(); }

private:
    void post_request(std::optional<int> code);
    // On the main thread: asks the handler, and ends the loop unless it prevents the exit.
    void handle_request(std::optional<int> code);

    std::shared_ptr<HeadlessMainThread> main_;
    RunEventHandler handler_;
    std::atomic<bool> running_{false};
    std::optional<int> exit_code_;
    std::vector<std::optional<int>> early_requests_;
};

}  // namespace velmaris::framework::headless
