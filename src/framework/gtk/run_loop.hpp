// The GTK run loop: g_main_loop on the main thread. Ready is reported from
// the first iteration; SIGINT and SIGTERM ask for an exit with code 0, which
// the handler lets through like any exit with a code.
#pragma once

#include <memory>
#include <optional>

#include "framework/gtk/main_thread.hpp"
#include "framework/run_loop.hpp"

typedef struct _GMainLoop GMainLoop;

namespace velmaris::framework::gtk {

class GtkRunLoop final : public RunLoop {
public:
    explicit GtkRunLoop(std::shared_ptr<MainThread> main_thread);
    ~GtkRunLoop() override;

    int run(RunEventHandler handler) override;
    void request_exit(int code) override;
    void request_exit_without_code() override;

private:
    void handle_exit_request(std::optional<int> code);

    std::shared_ptr<MainThread> main_thread_;
    GMainLoop* loop_;
    RunEventHandler handler_;
    bool exiting_ = false;
    int exit_code_ = 0;
};

}  // namespace velmaris::framework::gtk
