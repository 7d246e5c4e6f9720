// An error as a chain of messages, outermost first, each one the context of
// the next ("opening cloud streaming WebSocket" over the socket's reason).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmaris::cloud_streaming {

struct ErrorChain {
    std::vector<std::string> messages;  // outermost first; never empty once built

    static ErrorChain of(std::string message) { return ErrorChain{{std::move(message)}}; }
    // `context` over this chain.
    ErrorChain under(std::string context) const {
        ErrorChain chain{{std::move(context)}};
        chain.messages.insert(chain.messages.end(), messages.begin(), messages.end());
        return chain;
    }

    const std::string& outermost() const { return messages.front(); }
    // Every message, joined by ": ".
    std::string full() const {
        std::string text;
        for (const auto& message : messages) {
            if (!text.empty()) text += ": ";
            text += message;
        }
        return text;
    }
};

}  // namespace velmaris::cloud_streaming
