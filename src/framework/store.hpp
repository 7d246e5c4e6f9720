// Key-value store files (`settings.json`, `auth.json`, …) in the
// application-data folder, shared in memory by the page and the core: a file
// opened twice, by either side, is one `Store` underneath.
//
// A store holds a JSON object. Defaults given at load answer for keys that
// were never written; they are never saved. With auto-save every change is
// written at once; otherwise the owner calls save(). Every write goes to a
// temporary file in the same folder (mode 0600) that is then renamed over
// the file (core/files.hpp), so a crash leaves the old or the new contents.
// Every change is announced to the manager's watchers as a `StoreChange`
// (the page receives it as `store://change` with {resourceId, key, exists, value}).
//
// Thread-safety: every member may be called from any thread. Watchers run
// without the store's lock held, on a changing thread, and hear the changes
// of one store in the order they were applied.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace velmaris::framework {

class App;

inline constexpr const char* kStoreChangeEvent = "store://change";

struct StoreChange {
    std::uint32_t resource_id = 0;
    std::string key;
    bool exists = false;  // false after a delete
    core::Json value;     // null after a delete
};

struct StoreOptions {
    core::Json defaults = core::Json::object();
    bool auto_save = false;  // once any opener asks for it, the store keeps it
};

class StoreManager;

class Store {
public:
    std::uint32_t resource_id() const { return resource_id_; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }

    // The stored value, else the default, else nothing.
    std::optional<core::Json> get(const std::string& key) const;
    // Only written keys count, not defaults.
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;

    // With auto-save, an error means the value is kept in memory but the file
    // could not be written.
    core::Status set(const std::string& key, core::Json value);
    // True when the key was written before.
    core::Result<bool> remove(const std::string& key);
    core::Status save();

private:
    friend class StoreManager;
    Store(StoreManager& owner, std::uint32_t resource_id, std::string name, std::filesystem::path path,
          core::Json contents);
    void add_defaults(const core::Json& defaults);
    // Queues `change` (mutex_ held); true when the caller must deliver the queue.
    bool queue_change_locked(StoreChange change);
    void deliver_changes();

    StoreManager& owner_;
    const std::uint32_t resource_id_;
    const std::string name_;
    const std::filesystem::path path_;
    std::mutex write_mutex_;  // held across a whole save, taken before mutex_
    mutable std::mutex mutex_;
    core::Json contents_;
    core::Json defaults_ = core::Json::object();
    bool auto_save_ = false;
    std::deque<StoreChange> pending_changes_;
    bool delivering_ = false;
};

class StoreManager {
public:
    using Watcher = std::function<void(const StoreChange&)>;
    using WatcherId = std::uint64_t;

    // `folder`: the application-data folder, or the reason it is unknown.
    explicit StoreManager(core::Result<std::filesystem::path> folder);
    StoreManager(const StoreManager&) = delete;
    StoreManager& operator=(const StoreManager&) = delete;

    // The application's manager, placed in its managed state on first use;
    // its changes reach the windows that may use the store facility.
    static std::shared_ptr<StoreManager> of(App& app);

    // `name` is a plain `*.json` file name directly in the folder
    // ("settings.json"); subfolders, the program's own files (database, key
    // file, logs) and hidden names are refused. An existing file that is a
    // symbolic link or not a JSON object is refused and left untouched.
    core::Result<std::shared_ptr<Store>> load(const std::string& name, const StoreOptions& options = {});
    std::shared_ptr<Store> find(std::uint32_t resource_id) const;
    // Writes every store; the first failure is returned after all were tried.
    core::Status save_all();

    WatcherId watch(Watcher watcher);
    void unwatch(WatcherId id);

private:
    friend class Store;
    void announce(const StoreChange& change);

    const core::Result<std::filesystem::path> folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>> by_name_;
    std::map<std::uint32_t, std::shared_ptr<Store>> by_id_;
    std::uint32_t next_id_ = 1;
    std::mutex watchers_mutex_;
    std::vector<std::pair<WatcherId, Watcher>> watchers_;
    WatcherId next_watcher_ = 1;
};

}  // namespace velmaris::framework
