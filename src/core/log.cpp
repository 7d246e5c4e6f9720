/*
 * Keeps the process-wide level and the list of sinks; the sinks sit behind a function-local static
 * with one mutex. write stamps a Record with the current time and hands it to each sink in turn
 * while holding that mutex, so add and remove calls wait for any delivery in progress.
 */
#include "core/log.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

namespace velmaris::core::log {
namespace {

struct Facility {
    std::mutex mutex;
    std::vector<std::shared_ptr<Sink>> sinks;
};

Facility& facility() {
    static Facility instance;
    return instance;
}

// Starts at Info; stored as its int so it can be atomic, and read relaxed on each emit.
std::atomic<int> g_max_level{static_cast<int>(Level::Info)};

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    // Reached only for a value outside the enumerators.
    return "INFO";
}

std::string format_line(const Record& record) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       record.target, level_name(record.level), record.message);
}

void set_max_level(Level level) { g_max_level.store(static_cast<int>(level)); }

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

void add_sink(std::shared_ptr<Sink> sink) {
    auto& f = facility();
    std::lock_guard lock(f.mutex);
    f.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
    auto& f = facility();
    std::lock_guard lock(f.mutex);
    std::erase(f.sinks, sink);
}

void remove_all_sinks() {
    auto& f = facility();
    std::lock_guard lock(f.mutex);
    f.sinks.clear();
}

// The Record only views target and message, so they stay valid just for the duration of each sink
// call.
void write(Level level, std::string_view target, std::string_view message) {
    const Record record{level, target, message, std::chrono::system_clock::now()};
    auto& f = facility();
    std::lock_guard lock(f.mutex);
    for (const auto& sink : f.sinks) sink->write(record);
}

}  // namespace velmaris::core::log
