// The crash-report client: reports events to a service that speaks the
// Sentry envelope protocol. Events are filtered (the options' before-send
// hook), given the breadcrumbs of the scope (at most 100) and posted one
// envelope per event from a background thread to
// `{scheme}://{host}/api/{project}/envelope/`. Closing waits at most the
// shutdown time-out for envelopes still waiting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "telemetry/crash_report.hpp"

namespace velmaris::telemetry {

struct Dsn {
    std::string scheme;      // "https" (or "http" to a loopback test service)
    std::string public_key;  // the user part
    std::string host;        // with ":port" when one is written
    std::string project_id;  // digits
    std::string envelope_url() const;
    std::string auth_header() const;  // the X-Sentry-Auth value
};

// "scheme://key@host[:port]/project"; errors name what is wrong, never the key.
core::Result<Dsn> parse_dsn(std::string_view text);

// The three lines of one envelope: envelope header, item header, event.
std::string envelope_text(const Dsn& dsn, std::string_view dsn_text, const CrashEvent& event,
                          const CrashClientOptions& options, std::string_view event_id, std::string_view now);

// Sends one envelope; the reply is not read.
struct EnvelopePost {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
using EnvelopeTransport = std::function<core::Status(const EnvelopePost&)>;

// The program's transport: one POST through the shared HTTP client.
EnvelopeTransport http_envelope_transport();

core::Result<std::shared_ptr<CrashReportClient>> make_crash_report_client(CrashClientOptions options);
core::Result<std::shared_ptr<CrashReportClient>> make_crash_report_client(CrashClientOptions options,
                                                                          EnvelopeTransport transport);

}  // namespace velmaris::telemetry
