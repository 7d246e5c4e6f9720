// Where the telemetry files live: the application-data folder once start-up
// has named it, else `Velmaris` in the user's data folder
// ($XDG_DATA_HOME/Velmaris), else `./Velmaris`.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace velmaris::telemetry {

inline constexpr const char* kSettingsFileName = "telemetry-settings.json";
inline constexpr const char* kQueueFileName = "telemetry-queue.json";

// One file's path, set at most once; the first folder given wins and later
// ones are dropped. Safe against concurrent callers.
class FilePathSlot {
public:
    explicit FilePathSlot(std::string file_name) : file_name_(std::move(file_name)) {}

    // True when this call set the path.
    bool set_folder(const std::filesystem::path& app_data_dir);
    // The set path, else the file in fallback_folder().
    std::filesystem::path resolve() const;

private:
    std::string file_name_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> path_;
};

// The folder used before start-up has set the paths.
std::filesystem::path fallback_folder();

}  // namespace velmaris::telemetry
