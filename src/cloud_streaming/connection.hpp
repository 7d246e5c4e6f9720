// Opening the WebSocket of a streaming session within 10 seconds.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>

#include "cloud_streaming/config.hpp"
#include "cloud_streaming/error_chain.hpp"
#include "net/websocket.hpp"

namespace velmaris::cloud_streaming {

inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr const char* kConnectTimedOut =
    "WebSocket connect timed out after 10s \xE2\x80\x94 check if backend supports WS upgrades";

using Connection = std::unique_ptr<net::WebSocket>;

// Logs the configured url only (never the query with the credentials).
std::expected<Connection, ErrorChain> connect(const CloudStreamingConfig& config);

struct ConnectOutcome {
    enum class Kind { Connected, Failed, Stopped };
    Kind kind = Kind::Failed;
    Connection connection;
    ErrorChain error;
};

// connect(), abandoned as soon as `stop` is requested.
ConnectOutcome connect_or_stop(const CloudStreamingConfig& config, std::stop_token stop);

}  // namespace velmaris::cloud_streaming
