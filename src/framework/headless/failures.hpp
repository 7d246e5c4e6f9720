// Injectable failures for the headless stand-ins: a test names an operation
// ("show", "set_menu", "register") and the text its next calls fail with.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/result.hpp"

namespace velmaris::framework::headless {

class FailureSwitch {
public:
    // The next `times` calls of `operation` fail with `text`; a negative count fails them all.
    void fail(const std::string& operation, std::string text, int times = -1) {
        std::lock_guard lock(mutex_);
        planned_[operation] = Planned{std::move(text), times};
    }
    void clear(const std::string& operation) {
        std::lock_guard lock(mutex_);
        planned_.erase(operation);
    }
    // The planned failure of `operation`, used up by one; success when none is planned.
    core::Status check(const std::string& operation) {
        std::lock_guard lock(mutex_);
        const auto it = planned_.find(operation);
        if (it == planned_.end()) return core::ok();
        auto text = it->second.text;
        if (it->second.remaining > 0 && --it->second.remaining == 0) planned_.erase(it);
        return core::fail(std::move(text));
    }

private:
    struct Planned {
        std::string text;
        int remaining;
    };
    std::mutex mutex_;
    std::map<std::string, Planned> planned_;
};

}  // namespace velmaris::framework::headless
