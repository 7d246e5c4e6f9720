// Native dialogs: GtkMessageDialog with our own button texts, shown without
// blocking, and GtkFileChooserNative for picking a file or folder.
#pragma once

#include <memory>

#include "framework/dialogs.hpp"
#include "framework/main_thread.hpp"

namespace velmaris::framework::gtk {

class GtkDialogs final : public Dialogs {
public:
    explicit GtkDialogs(std::shared_ptr<MainThread> main_thread) : main_thread_(std::move(main_thread)) {}

    void show_message(MessageDialogSpec spec, std::function<void(bool confirmed)> answer) override;
    std::optional<std::filesystem::path> pick_file(FileDialogSpec spec) override;
    std::optional<std::filesystem::path> pick_folder(std::string title) override;

private:
    std::shared_ptr<MainThread> main_thread_;
};

}  // namespace velmaris::framework::gtk
