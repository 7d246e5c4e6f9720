// Scripted dialogs: a test queues the answers, and sees every dialog that was
// shown. A message dialog without a queued answer stays open until the test
// answers it; answers reach their handler through the main thread, as on a
// desktop. File pickers take queued paths and answer "cancelled" without one.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/dialogs.hpp"
#include "framework/main_thread.hpp"

namespace velmaris::framework::headless {

class ScriptedDialogs final : public Dialogs {
public:
    explicit ScriptedDialogs(std::shared_ptr<MainThread> main_thread);

    void show_message(MessageDialogSpec spec, std::function<void(bool confirmed)> answer) override;
    std::optional<std::filesystem::path> pick_file(FileDialogSpec spec) override;
    std::optional<std::filesystem::path> pick_folder(std::string title) override;

    // ---- for tests ----
    // The answer of the next message dialog: true is its OK button.
    void queue_answer(bool confirmed);
    // The answer of the next file or folder pick; nullopt is cancelled.
    void queue_pick(std::optional<std::filesystem::path> path);
    std::vector<MessageDialogSpec> shown() const;
    std::vector<FileDialogSpec> file_picks() const;
    std::vector<std::string> folder_picks() const;
    std::size_t open_dialogs() const;
    // Answers the oldest open dialog; false when none is open.
    bool answer_open(bool confirmed);

private:
    void deliver(std::function<void(bool)> answer, bool confirmed);
    std::optional<std::filesystem::path> take_pick();

    std::shared_ptr<MainThread> main_;
    mutable std::mutex mutex_;
    std::deque<bool> answers_;
    std::deque<std::optional<std::filesystem::path>> picks_;
    std::deque<std::function<void(bool)>> open_;
    std::vector<MessageDialogSpec> shown_;
    std::vector<FileDialogSpec> file_picks_;
    std::vector<std::string> folder_picks_;
};

}  // namespace velmaris::framework::headless
