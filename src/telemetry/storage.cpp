/*
 * Keeps the process's telemetry events in a TelemetryQueue, an insertion-ordered list whose every
 * change rewrites the whole file through persist. load keeps the file's events and drops those
 * past the load age limit; push, mark_synced, prune_synced and clear each change the list and then
 * persist. Queue methods take no lock; the single SharedQueue, created under install_mutex,
 * carries the readers-writer lock that guards it.
 */
#include "telemetry/storage.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/files.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "core/uuid.hpp"
#include "telemetry/file_paths.hpp"

namespace velmaris::telemetry {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTarget = "app_lib::telemetry::storage";
constexpr const char* kAppVersion = "1.5.19";

FilePathSlot& queue_slot() {
    static FilePathSlot slot(kQueueFileName);
    return slot;
}

struct OperatingSystem {
    std::string release;
    std::string machine;
};

const OperatingSystem& operating_system() {
    static const OperatingSystem os = [] {
        struct utsname name {};
        // If uname fails, the release is empty and the machine is reported as x86_64.
        if (::uname(&name) != 0) return OperatingSystem{"", "x86_64"};
        return OperatingSystem{name.release, name.machine};
    }();
    return os;
}

// The file's form: the record's keys, with the optional ones and an empty
// context left out.
core::Json event_json(const TelemetryEvent& event) {
    core::Json out = core::record::to_json(event);
    if (event.context.empty()) out.erase("context");
    return out;
}

std::string queue_text(const std::vector<TelemetryEvent>& events) {
    core::Json list = core::Json::array();
    for (const auto& event : events) list.push_back(event_json(event));
    core::Json file = core::Json::object();
    file["events"] = std::move(list);
    file["last_modified"] = DateTimeUtc::now().to_sql_text();
    return core::to_pretty_text(file);
}

bool older_than(const TelemetryEvent& event, const DateTimeUtc& now, std::int64_t limit_seconds) {
    // The cutoff is now minus the limit, and an event is old when its timestamp is at or before
    // the cutoff. Example: now 1,000,000,000 s and limit 604,800 give a cutoff of 999,395,200, so
    // an event at exactly that second is old. When from_unix yields nothing, no event is old.
    const auto cutoff = DateTimeUtc::from_unix(now.unix_seconds() - limit_seconds, now.subsec_nanos());
    return cutoff && !(event.timestamp > *cutoff);
}

std::mutex& install_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<SharedQueue>& installed_queue() {
    static std::unique_ptr<SharedQueue> queue;
    return queue;
}

}  // namespace

TelemetryEvent TelemetryEvent::make(TelemetryEventType type, TelemetrySeverity severity, std::string message) {
    TelemetryEvent event;
    event.id = core::new_uuid_v4();
    event.timestamp = DateTimeUtc::now();
    event.event_type = type;
    event.severity = severity;
    event.message = std::move(message);
    event.app_version = kAppVersion;
    event.platform = "linux";
    event.platform_version = operating_system().release;
    event.architecture = operating_system().machine;
    return event;
}

TelemetryEvent& TelemetryEvent::with_context(std::string key, std::string value) {
    // A repeated key replaces the earlier value, and the method returns *this so calls can be
    // chained.
    context.insert_or_assign(std::move(key), std::move(value));
    return *this;
}

std::string_view event_type_name(TelemetryEventType type) {
    // The name table is indexed by the enum's ordinal, so the VEL_DESCRIBE_ENUM list must stay in
    // declaration order.
    return core::record::EnumNames<TelemetryEventType>::values[static_cast<std::size_t>(type)].second;
}

TelemetryEventType event_type_from_text(std::string_view text) {
    const std::string lowered = core::unicode::to_lower(text);
    for (const auto& [type, name] : core::record::EnumNames<TelemetryEventType>::values)
        if (name == lowered) return type;
    return TelemetryEventType::GenericError;
}

TelemetryQueue TelemetryQueue::load(fs::path file, DateTimeUtc now) {
    TelemetryQueue queue;
    queue.file_ = std::move(file);
    std::error_code ec;
    // An error while checking whether the file exists is treated as no file.
    if (fs::exists(queue.file_, ec)) {
        auto text = core::read_whole_file(queue.file_);
        if (!text) {
            core::log::warn(kTarget, "Failed to read telemetry queue file: {}", text.error().message);
        } else if (auto persisted = core::record::from_text<PersistedQueue>(*text); !persisted) {
            core::log::warn(kTarget, "Failed to parse telemetry queue: {}", persisted.error().message);
        } else {
            queue.events_ = std::move(persisted->events);
            core::log::info(kTarget, "Loaded {} telemetry events from disk", queue.events_.size());
        }
    }
    const auto before = queue.events_.size();
    // Pruning runs even on an empty queue. The file is rewritten only when an event was removed,
    // so a file that failed to parse stays untouched until the next change.
    std::erase_if(queue.events_, [&](const TelemetryEvent& e) { return older_than(e, now, kLoadAgeLimitSeconds); });
    if (const auto removed = before - queue.events_.size(); removed > 0) {
        core::log::info(kTarget, "Pruned {} old telemetry events", removed);
        queue.persist();
    }
    return queue;
}

void TelemetryQueue::persist() const {
    const auto folder = file_.parent_path();
    std::error_code ec;
    // If the folder cannot be created, the write is skipped and only logged. No error reaches the
    // caller, and memory keeps the change.
    if (!folder.empty() && !fs::exists(folder, ec)) {
        if (auto made = core::create_private_folders(folder); !made) {
            core::log::error(kTarget, "Failed to create telemetry directory: {}", made.error().message);
            return;
        }
    }
    // Through a temporary file and a rename, so a crash never leaves half a queue.
    if (auto written = core::write_file_atomically(file_, queue_text(events_)); !written)
        core::log::error(kTarget, "Failed to write telemetry queue: {}", written.error().message);
}

void TelemetryQueue::push(TelemetryEvent event) {
    // At the bound, the front element is dropped: the earliest pushed, not the earliest timestamp.
    if (events_.size() >= kQueueBound) {
        core::log::warn(kTarget, "Telemetry queue is full, dropping oldest event");
        events_.erase(events_.begin());
    }
    events_.push_back(std::move(event));
    persist();
}

std::vector<TelemetryEvent> TelemetryQueue::unsynced_events() const {
    std::vector<TelemetryEvent> out;
    for (const auto& event : events_)
        if (!event.synced) out.push_back(event);
    return out;
}

void TelemetryQueue::mark_synced(const std::vector<std::string>& ids) {
    for (auto& event : events_)
        if (std::find(ids.begin(), ids.end(), event.id) != ids.end()) event.synced = true;
    persist();
}

void TelemetryQueue::prune_synced(DateTimeUtc now) {
    std::erase_if(events_,
                  [&](const TelemetryEvent& e) { return e.synced && older_than(e, now, kSyncedAgeLimitSeconds); });
    persist();
}

QueueStats TelemetryQueue::stats() const {
    QueueStats stats;
    stats.total = events_.size();
    const TelemetryEvent* oldest = nullptr;
    for (const auto& event : events_) {
        if (!event.synced) ++stats.unsynced;
        // Both Error and Critical count as errors.
        if (event.severity >= TelemetrySeverity::Error) ++stats.errors;
        if (!oldest || event.timestamp < oldest->timestamp) oldest = &event;
    }
    // Synced is derived rather than counted, so synced and unsynced always add up to total.
    stats.synced = stats.total - stats.unsynced;
    if (oldest) stats.oldest_event = oldest->timestamp.to_json_text();
    return stats;
}

void TelemetryQueue::clear() {
    events_.clear();
    persist();
}

SharedQueue& telemetry_queue() {
    std::lock_guard guard(install_mutex());
    auto& slot = installed_queue();
    if (!slot) {
        slot = std::make_unique<SharedQueue>();
        // The load runs while install_mutex is held, so concurrent first callers all get the same
        // queue.
        slot->queue = TelemetryQueue::load(queue_file_path());
    }
    return *slot;
}

void telemetry_queue_path(const fs::path& app_data_dir) {
    // The result is ignored; when a folder was already set, the earlier path is the one loaded
    // below.
    queue_slot().set_folder(app_data_dir);
    // The file is loaded before the lock is taken. If a queue is already installed, for example by
    // telemetry_queue reading the fallback path earlier, the loaded one is discarded.
    auto loaded = TelemetryQueue::load(queue_file_path());
    std::lock_guard guard(install_mutex());
    auto& slot = installed_queue();
    if (!slot) {
        slot = std::make_unique<SharedQueue>();
        slot->queue = std::move(loaded);
    }
}

fs::path queue_file_path() { return queue_slot().resolve(); }

}  // namespace velmaris::telemetry
