// The desktop clipboard (CLIPBOARD selection) through GTK. Text written is
// handed to the clipboard manager too, so it outlives the program where one runs.
#pragma once

#include <memory>

#include "framework/desktop.hpp"
#include "framework/main_thread.hpp"

namespace velmaris::framework::gtk {

class GtkClipboardAccess final : public Clipboard {
public:
    explicit GtkClipboardAccess(std::shared_ptr<MainThread> main_thread) : main_thread_(std::move(main_thread)) {}

    core::Status write_text(const std::string& text) override;
    // From another thread it waits for the main thread; on the main thread it
    // runs a nested loop until the owner answers.
    core::Result<std::string> read_text() override;

private:
    std::shared_ptr<MainThread> main_thread_;
};

}  // namespace velmaris::framework::gtk
