/*
 * Keeps one process-wide prompt record and the page's cache file path, each behind its own
 * reader-writer lock. set_cache_path must be called before load_cache can read anything;
 * load_cache reads and validates the file with no lock held, then stores the result only if no
 * record arrived in the meantime. save_cache replaces the record from page JSON without touching
 * the file, clear_cache drops it so the next lookup rereads the file, and cached_text and
 * has_languages answer lookups under a shared lock.
 */
#include "prompts/prompt_cache.hpp"

#include <shared_mutex>

#include "core/files.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "database/sql/value.hpp"

namespace velmaris::prompts {
namespace {

constexpr std::string_view kTarget = "app_lib::prompts";

// Separate locks let the path be read or set without waiting on record readers.
struct CacheState {
    std::shared_mutex record_lock;
    std::optional<CachedPrompts> record;
    std::shared_mutex path_lock;
    std::optional<std::filesystem::path> path;
};

CacheState& state() {
    // A function-local static is built once, on first use, with thread-safe initialisation.
    static CacheState s;
    return s;
}

bool holds_record() {
    std::shared_lock lock(state().record_lock);
    return state().record.has_value();
}

std::optional<std::filesystem::path> stored_path() {
    std::shared_lock lock(state().path_lock);
    return state().path;
}

// The file's record: the `cachedPrompts` member of an object, else the whole text.
std::optional<CachedPrompts> read_cache_file(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error_code overload a status that cannot be determined reports as not existing, so
    // an inaccessible path is treated like a missing file.
    if (!std::filesystem::exists(std::filesystem::status(path, ec))) {
        core::log::info(kTarget, "[Prompts] Cache file does not exist, using built-in prompts");
        return std::nullopt;
    }
    auto text = core::read_whole_file(path);
    std::string not_utf8;
    // Invalid UTF-8 becomes a failure carrying the validator's message, so it takes the same
    // logged path as a read error.
    if (text && !database::sql::is_valid_utf8(*text, &not_utf8)) text = core::fail(not_utf8);
    if (!text) {
        core::log::warn(kTarget, "[Prompts] Failed to read cache file: {}", text.error().message);
        return std::nullopt;
    }
    auto generic = core::parse_json(*text);
    // When the text is an object with `cachedPrompts`, only that member is parsed and its failure
    // is final; any other text, including text that is not JSON, is parsed as a bare record.
    if (generic && generic->is_object() && generic->contains("cachedPrompts")) {
        auto record = core::record::from_json<CachedPrompts>((*generic)["cachedPrompts"]);
        if (!record) {
            core::log::warn(kTarget, "[Prompts] Failed to parse cached prompts: {}", record.error().message);
            return std::nullopt;
        }
        return std::move(*record);
    }
    auto bare = core::record::from_text<CachedPrompts>(*text);
    if (!bare) {
        core::log::warn(kTarget, "[Prompts] Failed to parse cache file: {} — falling back to built-ins",
                        bare.error().message);
        return std::nullopt;
    }
    return std::move(*bare);
}

}  // namespace

void set_cache_path(const std::filesystem::path& path) {
    std::unique_lock lock(state().path_lock);
    state().path = path;
    core::log::info(kTarget, "[Prompts] Cache file path set to: {}", path.string());
}

void load_cache() {
    // No file read happens while a record is held; with no path or no valid file, every call tries
    // again.
    if (holds_record()) return;
    auto path = stored_path();
    if (!path) return;
    auto record = read_cache_file(*path);
    if (!record) return;
    // A record of another cache version is dropped, leaving the cache empty, so later lookups keep
    // rereading the file.
    if (record->cache_version != kPromptsCacheVersion) {
        core::log::warn(kTarget, "[Prompts] Cache file has version {}, expected {} — discarding", record->cache_version,
                        kPromptsCacheVersion);
        return;
    }
    core::log::info(kTarget, "[Prompts] Loaded {} keys from cache (v{})", record->prompts.size(), record->latest_version);
    std::unique_lock lock(state().record_lock);
    // A record the page saved while the file was being read wins.
    if (!state().record) state().record = std::move(*record);
}

core::Status save_cache(std::string_view json) {
    auto record = core::record::from_text<CachedPrompts>(json);
    if (!record) return core::fail("Failed to parse prompts JSON: " + record.error().message, core::ErrorKind::InvalidInput);
    if (record->cache_version != kPromptsCacheVersion) {
        return core::fail(fmt::format("Unsupported prompts cache version: got {}, expected {}", record->cache_version,
                                      kPromptsCacheVersion),
                          core::ErrorKind::InvalidInput);
    }
    core::log::info(kTarget, "[Prompts] Updating cache: {} keys (v{})", record->prompts.size(), record->latest_version);
    std::unique_lock lock(state().record_lock);
    state().record = std::move(*record);
    return core::ok();
}

std::optional<std::string> cached_version() {
    load_cache();
    std::shared_lock lock(state().record_lock);
    if (!state().record) return std::nullopt;
    return state().record->latest_version;
}

void clear_cache() {
    std::unique_lock lock(state().record_lock);
    state().record.reset();
    core::log::info(kTarget, "[Prompts] Cache cleared");
}

std::optional<std::string> cached_text(std::string_view key, std::string_view language) {
    std::shared_lock lock(state().record_lock);
    if (!state().record) return std::nullopt;
    const auto& prompts = state().record->prompts;
    auto entry = prompts.find(std::string(key));
    if (entry == prompts.end()) return std::nullopt;
    auto text = entry->second.find(std::string(language));
    if (text == entry->second.end()) return std::nullopt;
    // The text is copied into the result, so the caller keeps nothing that points into the record
    // once the lock is released.
    return text->second;
}

bool has_languages(std::string_view key) {
    std::shared_lock lock(state().record_lock);
    if (!state().record) return false;
    auto entry = state().record->prompts.find(std::string(key));
    // A key present with an empty language map counts as having no languages.
    return entry != state().record->prompts.end() && !entry->second.empty();
}

void reset_for_tests() {
    {
        std::unique_lock lock(state().path_lock);
        state().path.reset();
    }
    std::unique_lock lock(state().record_lock);
    state().record.reset();
}

}  // namespace velmaris::prompts
