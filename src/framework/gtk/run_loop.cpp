/*
 * Drives the GLib main loop for the program's lifetime and reports Ready, ExitRequested and Exit
 * to a single handler. Exit requests from any thread, SIGINT and SIGTERM among them, are posted to
 * the main thread. There the handler may prevent the exit; otherwise the loop quits with the
 * chosen code and run returns it.
 */
#include "framework/gtk/run_loop.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

#include "core/log.hpp"

namespace velmaris::framework::gtk {
namespace {

gboolean on_termination_signal(gpointer data) {
    core::log::info("app_lib::gtk", "Termination signal received; exiting");
    static_cast<GtkRunLoop*>(data)->request_exit(0);
    // The source stays installed, so a later signal can ask again if the handler prevented the
    // first exit; run removes both sources after the loop.
    return G_SOURCE_CONTINUE;
}

}  // namespace

GtkRunLoop::GtkRunLoop(std::shared_ptr<MainThread> main_thread)
    : main_thread_(std::move(main_thread)), loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkRunLoop::~GtkRunLoop() { g_main_loop_unref(loop_); }

int GtkRunLoop::run(RunEventHandler handler) {
    handler_ = std::move(handler);
    main_thread_->open_waits();
    const guint sigint = g_unix_signal_add(SIGINT, on_termination_signal, this);
    const guint sigterm = g_unix_signal_add(SIGTERM, on_termination_signal, this);
    // Ready is posted rather than raised here, so the handler sees it from inside the running
    // loop.
    main_thread_->post([this] {
        RunEvent ready(RunEventKind::Ready);
        if (handler_) handler_(ready);
    });
    if (!exiting_) g_main_loop_run(loop_);
    g_source_remove(sigint);
    g_source_remove(sigterm);
    // Nothing queued runs any more: release every thread still waiting for us.
    main_thread_->close_waits();
    return exit_code_;
}

void GtkRunLoop::request_exit(int code) {
    main_thread_->post([this, code] { handle_exit_request(code); });
}

void GtkRunLoop::request_exit_without_code() {
    main_thread_->post([this] { handle_exit_request(std::nullopt); });
}

void GtkRunLoop::handle_exit_request(std::optional<int> code) {
    // Once an exit is accepted, further requests are ignored, so Exit is raised at most once.
    if (exiting_) return;
    RunEvent requested(RunEventKind::ExitRequested, code);
    if (handler_) handler_(requested);
    if (requested.exit_prevented()) return;
    exiting_ = true;
    // A request without a code exits with 0, e.g. request_exit_without_code() makes run return 0.
    exit_code_ = code.value_or(0);
    RunEvent exit(RunEventKind::Exit);
    if (handler_) handler_(exit);
    g_main_loop_quit(loop_);
}

}  // namespace velmaris::framework::gtk
