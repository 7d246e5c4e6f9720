/*
 * Implements Dialogs from scripts: message dialogs take answers from a queue or wait as open
 * handlers, and pickers take paths from a second queue. Every call is recorded under mutex_ for
 * tests to read back.
 */
#include "framework/headless/dialogs.hpp"

namespace velmaris::framework::headless {

ScriptedDialogs::ScriptedDialogs(std::shared_ptr<MainThread> main_thread) : main_(std::move(main_thread)) {}

void ScriptedDialogs::show_message(MessageDialogSpec spec, std::function<void(bool confirmed)> answer) {
    std::optional<bool> scripted;
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(std::move(spec));
        // A queued answer is used up at once; without one the handler is parked in open_ until
        // answer_open takes it, oldest first.
        if (!answers_.empty()) {
            scripted = answers_.front();
            answers_.pop_front();
        } else {
            open_.push_back(std::move(answer));
        }
    }
    // Delivery happens after the lock is released and only posts to the main thread, so the
    // handler never runs inside show_message.
    if (scripted) deliver(std::move(answer), *scripted);
}

void ScriptedDialogs::deliver(std::function<void(bool)> answer, bool confirmed) {
    // An empty handler is dropped, though the answer it took is still used up.
    if (!answer) return;
    main_->post([answer = std::move(answer), confirmed] { answer(confirmed); });
}

std::optional<std::filesystem::path> ScriptedDialogs::take_pick() {
    // Callers hold mutex_. File and folder picks share this queue, and an empty queue gives
    // nullopt, the same as a cancelled pick.
    if (picks_.empty()) return std::nullopt;
    auto pick = std::move(picks_.front());
    picks_.pop_front();
    return pick;
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_file(FileDialogSpec spec) {
    std::lock_guard lock(mutex_);
    file_picks_.push_back(std::move(spec));
    return take_pick();
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(std::string title) {
    std::lock_guard lock(mutex_);
    folder_picks_.push_back(std::move(title));
    return take_pick();
}

void ScriptedDialogs::queue_answer(bool confirmed) {
    std::lock_guard lock(mutex_);
    answers_.push_back(confirmed);
}

void ScriptedDialogs::queue_pick(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex_);
    picks_.push_back(std::move(path));
}

std::vector<MessageDialogSpec> ScriptedDialogs::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<FileDialogSpec> ScriptedDialogs::file_picks() const {
    std::lock_guard lock(mutex_);
    return file_picks_;
}

std::vector<std::string> ScriptedDialogs::folder_picks() const {
    std::lock_guard lock(mutex_);
    return folder_picks_;
}

std::size_t ScriptedDialogs::open_dialogs() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

bool ScriptedDialogs::answer_open(bool confirmed) {
    std::function<void(bool)> answer;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        answer = std::move(open_.front());
        open_.pop_front();
    }
    deliver(std::move(answer), confirmed);
    return true;
}

}  // namespace velmaris::framework::headless
