/*
 * Keeps JSON key-value stores as files in the application data folder and tells watchers about
 * every change. StoreManager::load() checks the name, reads the file once, and caches the Store
 * under both its name and a new resource id. A later load of the same name returns that Store with
 * more defaults merged and auto-save possibly switched on. A Store keeps its contents and defaults
 * under mutex_ and writes snapshots atomically under write_mutex_. Its changes are queued and
 * handed to the manager's watchers outside any lock. StoreManager::of() creates one manager per
 * App and adds a watcher that sends change events only to windows holding the store permission.
 */
#include "framework/store.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/files.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/private_files.hpp"
#include "framework/app.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;
constexpr const char* kLogTarget = "app_lib::store";
constexpr const char* kStorePermission = "store:default";

// A plain `*.json` file name directly in the folder. Anything else could
// name the database, the key file, the logs or a path out of the folder.
bool is_store_file_name(const std::string& name) {
    // More than five characters so ".json" alone is refused; e.g. "a.json" passes, while
    // ".a.json", "sub/a.json" and "a.txt" do not.
    if (name.size() <= 5 || !name.ends_with(".json") || name.starts_with('.')) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return !core::is_private_file_name(name);
}

std::string load_failure(const std::string& name, std::string_view cause) {
    return fmt::format("Failed to load store {}: {}", name, cause);
}

// The object in the file; an absent file is an empty store. A link (which
// could lead anywhere) and a file that is not a JSON object are refused and
// left exactly as they are, so a later save can never overwrite them.
core::Result<core::Json> read_contents(const fs::path& path, const std::string& name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // ENOTDIR means a part of the path is not a folder, which is treated like a missing file.
        if (errno == ENOENT || errno == ENOTDIR) return core::Json::object();  // not there (yet)
        return core::fail(load_failure(name, std::strerror(errno)));
    }
    if (S_ISLNK(info.st_mode))
        return core::fail(load_failure(name, "it is a symbolic link"), core::ErrorKind::InvalidInput);
    if (!S_ISREG(info.st_mode))
        return core::fail(load_failure(name, "it is not a regular file"), core::ErrorKind::InvalidInput);
    auto text = core::read_whole_file(path);
    if (!text) return core::fail(text.error().prefixed(fmt::format("Failed to load store {}: ", name)));
    auto parsed = core::parse_json(*text);
    if (parsed && parsed->is_object()) return std::move(*parsed);
    const std::string cause = parsed ? "not an object" : parsed.error().message;
    // The file is kept as it is and only a warning is logged, since the failed load caches nothing
    // that could later save over it.
    core::log::warn(kLogTarget, "Store {} is not a JSON object ({}); left it untouched", name, cause);
    return core::fail(load_failure(name, fmt::format("the file is not a JSON object ({})", cause)));
}

}  // namespace

// ---- Store ----

Store::Store(StoreManager& owner, std::uint32_t resource_id, std::string name, fs::path path, core::Json contents)
    : owner_(owner),
      resource_id_(resource_id),
      name_(std::move(name)),
      path_(std::move(path)),
      contents_(std::move(contents)) {}

// A key keeps the first default given for it, so a later load cannot change an existing default;
// defaults_ is never written to disk.
void Store::add_defaults(const core::Json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults.items())
        if (!defaults_.contains(key)) defaults_[key] = value;
}

std::optional<core::Json> Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // Stored contents win over defaults; a key in neither gives nullopt.
    if (const auto it = contents_.find(key); it != contents_.end()) return *it;
    if (const auto it = defaults_.find(key); it != defaults_.end()) return *it;
    return std::nullopt;
}

// Looks only at stored contents, so a key present only in defaults_ answers false here although
// get() returns its value.
bool Store::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return contents_.contains(key);
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : contents_.items()) keys.push_back(key);
    return keys;
}

// Changes are queued in the order they are applied and delivered by one
// thread at a time, so watchers hear them in that order without any lock
// held (a watcher may read or change the store itself).
bool Store::queue_change_locked(StoreChange change) {
    // Returns true only to the caller that finds no delivery running; that caller must run
    // deliver_changes(). A set() made by a watcher during delivery is only queued, and the outer
    // loop delivers it next.
    pending_changes_.push_back(std::move(change));
    return !std::exchange(delivering_, true);
}

void Store::deliver_changes() {
    for (;;) {
        StoreChange change;
        {
            std::lock_guard lock(mutex_);
            if (pending_changes_.empty()) {
                // delivering_ is cleared under the same lock that found the queue empty, so a
                // change queued at that moment is never left without a deliverer.
                delivering_ = false;
                return;
            }
            change = std::move(pending_changes_.front());
            pending_changes_.pop_front();
        }
        owner_.announce(change);
    }
}

core::Status Store::set(const std::string& key, core::Json value) {
    bool save_now = false;
    bool deliver = false;
    {
        std::lock_guard lock(mutex_);
        // The value is copied into the contents and the original moved into the change event.
        contents_[key] = value;
        save_now = auto_save_;
        deliver = queue_change_locked({resource_id_, key, true, std::move(value)});
    }
    if (deliver) deliver_changes();
    // The change is already applied and announced, so a failed save returns an error for a change
    // that stays in memory.
    return save_now ? save() : core::ok();
}

core::Result<bool> Store::remove(const std::string& key) {
    bool save_now = false;
    bool deliver = false;
    {
        std::lock_guard lock(mutex_);
        // An absent key answers false without an event or a save.
        if (contents_.erase(key) == 0) return false;
        save_now = auto_save_;
        deliver = queue_change_locked({resource_id_, key, false, nullptr});
    }
    if (deliver) deliver_changes();
    if (save_now) VEL_TRY_STATUS(save());
    return true;
}

core::Status Store::save() {
    // The snapshot is taken under the write lock, so a write that started
    // earlier can never land after a newer one.
    std::lock_guard write_lock(write_mutex_);
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text = core::to_pretty_text(contents_);
    }
    // The whole text replaces the file atomically, readable and writable by the owner only.
    auto written = core::write_file_atomically(path_, text, 0600);
    if (!written) return core::fail(fmt::format("Failed to save store {}: {}", name_, written.error().message));
    return core::ok();
}

// ---- StoreManager ----

StoreManager::StoreManager(core::Result<fs::path> folder) : folder_(std::move(folder)) {}

std::shared_ptr<StoreManager> StoreManager::of(App& app) {
    if (auto existing = app.state().try_get<StoreManager>()) return existing;
    auto manager = std::make_shared<StoreManager>(app.paths().app_data_dir());
    // When another thread registered a manager first, that one is returned and this one is dropped
    // without a watcher.
    if (!app.state().manage(manager)) return app.state().try_get<StoreManager>();
    // Only windows allowed to use the store hear of changes: `auth.json`
    // carries tokens that the overlay windows must never see.
    manager->watch([&app](const StoreChange& change) {
        core::Json payload = core::Json::object();
        payload["resourceId"] = change.resource_id;
        payload["key"] = change.key;
        payload["exists"] = change.exists;
        payload["value"] = change.value;
        // Each change is sent separately to every window whose configuration allows the store
        // permission; send failures are ignored.
        for (const auto& label : app.events().window_labels())
            if (app.config().allows(label, kStorePermission))
                (void)app.events().emit_to(label, kStoreChangeEvent, payload);
    });
    return manager;
}

core::Result<std::shared_ptr<Store>> StoreManager::load(const std::string& name, const StoreOptions& options) {
    if (!is_store_file_name(name))
        return core::fail(
            fmt::format("Invalid store path `{}`: it must name a .json file directly in the application data folder",
                        name),
            core::ErrorKind::InvalidInput);
    // A data folder that could not be found when the manager was built fails every load with that
    // same reason.
    if (!folder_) return core::fail(load_failure(name, folder_.error().message));
    const fs::path key(name);
    std::shared_ptr<Store> store;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = by_name_.find(key.string()); it != by_name_.end()) {
            store = it->second;
        } else {
            const fs::path path = *folder_ / key;
            // A failed read caches nothing and uses no id, so a later load of the same name tries
            // the file again.
            auto contents = VEL_TRY(read_contents(path, name));
            store.reset(new Store(*this, next_id_++, key.string(), path, std::move(contents)));
            by_name_.emplace(key.string(), store);
            by_id_.emplace(store->resource_id(), store);
        }
    }
    // Defaults and auto-save are applied outside the manager's lock; auto-save can only be
    // switched on, never off, by a load.
    store->add_defaults(options.defaults);
    if (options.auto_save) {
        std::lock_guard lock(store->mutex_);
        store->auto_save_ = true;
    }
    return store;
}

std::shared_ptr<Store> StoreManager::find(std::uint32_t resource_id) const {
    std::lock_guard lock(mutex_);
    const auto it = by_id_.find(resource_id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Stores are collected under the lock and saved outside it; every store is attempted, and the
// first failure is the one returned.
core::Status StoreManager::save_all() {
    std::vector<std::shared_ptr<Store>> stores;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, store] : by_id_) stores.push_back(store);
    }
    core::Status result = core::ok();
    for (const auto& store : stores) {
        auto saved = store->save();
        if (!saved && result) result = std::move(saved);
    }
    return result;
}

StoreManager::WatcherId StoreManager::watch(Watcher watcher) {
    std::lock_guard lock(watchers_mutex_);
    const auto id = next_watcher_++;
    watchers_.emplace_back(id, std::move(watcher));
    return id;
}

void StoreManager::unwatch(WatcherId id) {
    std::lock_guard lock(watchers_mutex_);
    std::erase_if(watchers_, [id](const auto& entry) { return entry.first == id; });
}

void StoreManager::announce(const StoreChange& change) {
    // Watchers are copied first, so a watcher may call watch() or unwatch() during an
    // announcement; the change takes effect from the next announcement.
    std::vector<Watcher> watchers;
    {
        std::lock_guard lock(watchers_mutex_);
        for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
    }
    for (const auto& watcher : watchers) {
        // Only std::exception failures are caught and logged, so one failing watcher does not stop
        // the others.
        try {
            watcher(change);
        } catch (const std::exception& e) {
            core::log::error(kLogTarget, "A store watcher failed: {}", e.what());
        }
    }
}

}  // namespace velmaris::framework
