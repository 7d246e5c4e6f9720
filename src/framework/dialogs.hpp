// Native dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmaris::framework {

enum class MessageKind { Info, Warning, Error };

struct MessageDialogSpec {
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string message;
    std::string ok_label;
    std::string cancel_label;  // empty: only the OK button
};

struct FileFilter {
    std::string name;                     // "Database Files"
    std::vector<std::string> extensions;  // {"db"}
};

struct FileDialogSpec {
    std::string title;
    std::vector<FileFilter> filters;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the dialog without blocking; `answer` gets true only for the OK
    // button and runs once, later, on the main thread.
    virtual void show_message(MessageDialogSpec spec, std::function<void(bool confirmed)> answer) = 0;
    // Blocks the caller until the user picks a file or cancels (nullopt).
    // Never call it on the main thread.
    virtual std::optional<std::filesystem::path> pick_file(FileDialogSpec spec) = 0;
    virtual std::optional<std::filesystem::path> pick_folder(std::string title) = 0;
};

}  // namespace velmaris::framework
