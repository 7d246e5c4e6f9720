// One call of a command from the page, as the bridge hands it over, and the
// reply handle that settles the page's pending call exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace velmaris::framework {

// Arguments: normally a JSON object keyed by argument name; raw bytes hold no keys.
using CommandBody = std::variant<core::Json, std::vector<std::uint8_t>>;

class Reply {
public:
    // Called once with (true, value) or (false, error value).
    using Settle = std::function<void(bool ok, core::Json value)>;
    explicit Reply(Settle settle) : settle_(std::move(settle)) {}

    // Later calls after the first are ignored; the return tells whether this one settled.
    bool resolve(core::Json value) { return settle(true, std::move(value)); }
    bool reject(std::string error_text) { return settle(false, core::Json(std::move(error_text))); }
    bool settled() const { return settled_.load(); }

private:
    bool settle(bool ok, core::Json value) {
        if (settled_.exchange(true)) return false;
        if (settle_) settle_(ok, std::move(value));
        return true;
    }
    Settle settle_;
    std::atomic<bool> settled_{false};
};

struct CommandCall {
    std::string command;         // the name exactly as the page sent it
    CommandBody body;
    std::string window_label;    // the calling window
    std::shared_ptr<Reply> reply;
};

}  // namespace velmaris::framework
