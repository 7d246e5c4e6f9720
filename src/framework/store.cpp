#include "framework/store.hpp"

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;
constexpr const char* kLogTarget = "app_lib::store";
constexpr const char* kStorePermission = "store:default";

// A relative name of plain components only: nothing can leave the folder.
bool is_safe_store_name(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const fs::path path(name);
    if (path.is_absolute() || path.has_root_name()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    const fs::path normal = path.lexically_normal();
    return !normal.empty() && normal.filename() != "." && !normal.filename().empty();
}

// The object in the file; an absent file is an empty store.
core::Result<core::Json> read_contents(const fs::path& path, const std::string& name) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return core::Json::object();
    auto text = core::read_whole_file(path);
    if (!text) return core::fail(text.error().prefixed(fmt::format("Failed to load store {}: ", name)));
    auto parsed = core::parse_json(*text);
    if (parsed && parsed->is_object()) return std::move(*parsed);
    // Keep the unreadable file for the user instead of overwriting it.
    const fs::path aside = path.string() + ".corrupt";
    fs::rename(path, aside, ec);
    core::log::warn(kLogTarget, "Store {} is not a JSON object ({}); moved it to {} and started empty", name,
                    parsed ? "not an object" : parsed.error().message, aside.filename().string());
    return core::Json::object();
}

}  // namespace

// ---- Store ----

Store::Store(StoreManager& owner, std::uint32_t resource_id, std::string name, fs::path path, core::Json contents)
    : owner_(owner),
      resource_id_(resource_id),
      name_(std::move(name)),
      path_(std::move(path)),
      contents_(std::move(contents)) {}

void Store::add_defaults(const core::Json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults.items())
        if (!defaults_.contains(key)) defaults_[key] = value;
}

std::optional<core::Json> Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const auto it = contents_.find(key); it != contents_.end()) return *it;
    if (const auto it = defaults_.find(key); it != defaults_.end()) return *it;
    return std::nullopt;
}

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

core::Status Store::set(const std::string& key, core::Json value) {
    bool save_now = false;
    {
        std::lock_guard lock(mutex_);
        contents_[key] = value;
        save_now = auto_save_;
    }
    owner_.announce({resource_id_, key, true, std::move(value)});
    return save_now ? save() : core::ok();
}

core::Result<bool> Store::remove(const std::string& key) {
    bool save_now = false;
    {
        std::lock_guard lock(mutex_);
        if (contents_.erase(key) == 0) return false;
        save_now = auto_save_;
    }
    owner_.announce({resource_id_, key, false, nullptr});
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
    auto written = core::write_file_atomically(path_, text, 0600);
    if (!written) return core::fail(fmt::format("Failed to save store {}: {}", name_, written.error().message));
    return core::ok();
}

// ---- StoreManager ----

StoreManager::StoreManager(core::Result<fs::path> folder) : folder_(std::move(folder)) {}

std::shared_ptr<StoreManager> StoreManager::of(App& app) {
    if (auto existing = app.state().try_get<StoreManager>()) return existing;
    auto manager = std::make_shared<StoreManager>(app.paths().app_data_dir());
    if (!app.state().manage(manager)) return app.state().try_get<StoreManager>();
    // Only windows allowed to use the store hear of changes: `auth.json`
    // carries tokens that the overlay windows must never see.
    manager->watch([&app](const StoreChange& change) {
        core::Json payload = core::Json::object();
        payload["resourceId"] = change.resource_id;
        payload["key"] = change.key;
        payload["exists"] = change.exists;
        payload["value"] = change.value;
        for (const auto& label : app.events().window_labels())
            if (app.config().allows(label, kStorePermission))
                (void)app.events().emit_to(label, kStoreChangeEvent, payload);
    });
    return manager;
}

core::Result<std::shared_ptr<Store>> StoreManager::load(const std::string& name, const StoreOptions& options) {
    if (!is_safe_store_name(name))
        return core::fail(
            fmt::format("Invalid store path `{}`: it must name a file inside the application data folder", name),
            core::ErrorKind::InvalidInput);
    if (!folder_) return core::fail(fmt::format("Failed to load store {}: {}", name, folder_.error().message));
    const fs::path key = fs::path(name).lexically_normal();
    std::shared_ptr<Store> store;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = by_name_.find(key.string()); it != by_name_.end()) {
            store = it->second;
        } else {
            const fs::path path = *folder_ / key;
            auto contents = VEL_TRY(read_contents(path, name));
            store.reset(new Store(*this, next_id_++, key.string(), path, std::move(contents)));
            by_name_.emplace(key.string(), store);
            by_id_.emplace(store->resource_id(), store);
        }
    }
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
    std::vector<Watcher> watchers;
    {
        std::lock_guard lock(watchers_mutex_);
        for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
    }
    for (const auto& watcher : watchers) watcher(change);
}

}  // namespace velmaris::framework
