/*
 * Opens the session's WebSocket from a config and sorts the result into connected, failed or
 * stopped. The address is parsed first, then connected with a 10-second time-out. Each failure
 * carries an error chain. connect serves callers that have no stop request, and connect_or_stop
 * lets a pump abandon the attempt.
 */
#include "cloud_streaming/connection.hpp"

#include "core/log.hpp"

namespace velmaris::cloud_streaming {
namespace {
constexpr std::string_view kTarget = "app_lib::cloud_streaming";

ConnectOutcome open(const CloudStreamingConfig& config, std::stop_token stop) {
    const auto address = stream_address(config);
    core::log::info(kTarget, "[cloud_streaming] connecting to {}", config.url);
    // A malformed address fails here, under "building WS client request", before any network
    // attempt is made.
    if (auto parsed = net::parse_websocket_address(address); !parsed)
        return {ConnectOutcome::Kind::Failed, nullptr, ErrorChain::of(parsed.error().message).under("building WS client request")};
    net::WebSocketOptions options;
    options.connect_timeout = kConnectTimeout;
    auto socket = net::WebSocket::connect(address, options, std::move(stop));
    if (!socket) {
        switch (socket.error().cause) {
        case net::ConnectError::Cause::Stopped:
            return {ConnectOutcome::Kind::Stopped, nullptr, ErrorChain::of(socket.error().message)};
        case net::ConnectError::Cause::TimedOut:
            // A time-out reports the fixed message alone, without the connector's text, so the
            // chain names the 10-second limit.
            return {ConnectOutcome::Kind::Failed, nullptr, ErrorChain::of(kConnectTimedOut)};
        case net::ConnectError::Cause::Failed:
            break;
        }
        return {ConnectOutcome::Kind::Failed, nullptr,
                ErrorChain::of(socket.error().message).under("opening cloud streaming WebSocket")};
    }
    core::log::info(kTarget, "[cloud_streaming] WS handshake status={} {}", (*socket)->handshake_status(),
                    (*socket)->handshake_reason());
    return {ConnectOutcome::Kind::Connected, std::move(*socket), {}};
}
}  // namespace

std::expected<Connection, ErrorChain> connect(const CloudStreamingConfig& config) {
    auto outcome = open(config, {});
    // Any kind other than Connected, Stopped included, becomes the error.
    if (outcome.kind != ConnectOutcome::Kind::Connected) return std::unexpected(std::move(outcome.error));
    return std::move(outcome.connection);
}

ConnectOutcome connect_or_stop(const CloudStreamingConfig& config, std::stop_token stop) {
    // A stop that already arrived skips the attempt entirely, and the outcome then carries an
    // empty chain.
    if (stop.stop_requested()) return {ConnectOutcome::Kind::Stopped, nullptr, {}};
    return open(config, std::move(stop));
}

}  // namespace velmaris::cloud_streaming
