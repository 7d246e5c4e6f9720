/*
 * Keeps the file paths the user picked, in the form canonical_in_folder produces, so a lookup
 * matches only that spelling. remember and contains share one mutex. of() places a single shared
 * set into the application's managed state on first use, under a function-local static mutex so
 * that two threads cannot both create one.
 */
#include "framework/picked_paths.hpp"

#include "framework/app.hpp"

namespace velmaris::framework {

std::optional<std::filesystem::path> canonical_in_folder(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return std::nullopt;
    const auto folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return std::nullopt;
    // Only the folder is resolved; the file itself need not exist, and a symbolic link used as the
    // file name stays unresolved.
    return folder / absolute.filename();
}

void PickedPaths::remember(const std::filesystem::path& path) {
    auto canonical = canonical_in_folder(path);
    if (!canonical) return;
    std::lock_guard lock(mutex_);
    paths_.insert(std::move(*canonical));
}

bool PickedPaths::contains(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
}

std::shared_ptr<PickedPaths> PickedPaths::of(App& app) {
    static std::mutex placing;
    std::lock_guard lock(placing);
    if (auto existing = app.state().try_get<PickedPaths>()) return existing;
    auto created = std::make_shared<PickedPaths>();
    app.state().manage(created);
    return created;
}

}  // namespace velmaris::framework
