/*
 * Builds a transport function that owns one HTTP client with a 30-second total time-out. Each call
 * posts one envelope and turns a network failure or a not-ok reply into a failed status.
 */
#include "telemetry/crash_report_client.hpp"

#include "net/http_client.hpp"

namespace velmaris::telemetry {

EnvelopeTransport http_envelope_transport() {
    net::ClientOptions options;
    options.total_timeout = std::chrono::seconds(30);
    return [client = net::HttpClient(options)](const EnvelopePost& post) -> core::Status {
        net::Request request{.method = net::Method::Post, .url = post.url, .body = post.body};
        for (const auto& [name, value] : post.headers) request.headers.push_back({name, value});
        auto reply = client.send(request);
        if (!reply) return core::fail(std::move(reply).error());
        // The reply's status code becomes the error text, and its body is never read.
        if (!reply->ok()) return core::fail("the service answered " + std::to_string(reply->status));
        return core::ok();
    };
}

}  // namespace velmaris::telemetry
