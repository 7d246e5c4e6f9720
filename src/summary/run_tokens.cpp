/*
 * Hands out increasing run numbers and keeps only the newest per meeting id, all under one
 * process-wide mutex. begin_run must come first; is_newest and write_if_newest then compare a
 * token with that record.
 */
#include "summary/run_tokens.hpp"

#include <map>
#include <mutex>

namespace velmaris::summary {
namespace {

struct Registry {
    std::mutex lock;
    std::uint64_t next = 0;
    std::map<std::string, std::uint64_t, std::less<>> newest;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

RunToken begin_run(const std::string& meeting_id) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // Pre-increment makes the first number 1, so a default token with number 0 never matches.
    const auto number = ++r.next;
    r.newest[meeting_id] = number;
    return {meeting_id, number};
}

bool is_newest(const RunToken& token) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.newest.find(token.meeting_id);
    return it != r.newest.end() && it->second == token.number;
}

bool write_if_newest(const RunToken& token, const std::function<void()>& write) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.newest.find(token.meeting_id);
    if (it == r.newest.end() || it->second != token.number) return false;
    write();
    return true;
}

}  // namespace velmaris::summary
