/*
 * Keeps one file's path behind a mutex. The first folder given fixes the path; until then, each
 * resolve builds the path in the fallback folder.
 */
#include "telemetry/file_paths.hpp"

#include "core/paths.hpp"

namespace velmaris::telemetry {

bool FilePathSlot::set_folder(const std::filesystem::path& app_data_dir) {
    std::lock_guard lock(mutex_);
    if (path_) return false;
    path_ = app_data_dir / file_name_;
    return true;
}

std::filesystem::path FilePathSlot::resolve() const {
    {
        std::lock_guard lock(mutex_);
        // The path is copied while the lock is held, and the fallback is built only after the lock
        // is released.
        if (path_) return *path_;
    }
    return fallback_folder() / file_name_;
}

std::filesystem::path fallback_folder() {
    // The roaming folder does not depend on the application identifier.
    if (auto roaming = core::Paths::from_process("app.velmaris.desktop").roaming_dir()) return *roaming;
    return std::filesystem::path(".") / "Velmaris";
}

}  // namespace velmaris::telemetry
