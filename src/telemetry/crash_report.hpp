// What the program hands to a crash-report client: message events with
// their tags, extra data and user, and breadcrumbs that travel with later
// events. The client that speaks the service's protocol is
// crash_report_client.hpp; tests put in their own.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace velmaris::telemetry {

struct CrashException {
    std::string type;
    std::optional<std::string> value;
};

struct CrashUser {
    std::optional<std::string> id;
    std::optional<std::string> email;
    std::optional<std::string> username;
    std::optional<std::string> ip_address;
};

struct CrashBreadcrumb {
    std::string type = "default";
    std::string category;
    std::string message;
    core::Json data = core::Json::object();
    std::string level;  // "debug", "info", "warning"
    std::string timestamp;
};

struct CrashEvent {
    std::string level;  // "error" or "fatal"
    std::optional<std::string> message;
    std::vector<CrashException> exceptions;
    std::map<std::string, std::string> tags;
    core::Json extra = core::Json::object();
    std::optional<CrashUser> user;
    std::vector<CrashBreadcrumb> breadcrumbs;
};

// Runs on every event about to leave; nothing drops it.
using BeforeSend = std::function<std::optional<CrashEvent>(CrashEvent)>;

struct CrashClientOptions {
    std::string dsn;
    std::string release;
    std::string environment;
    std::chrono::milliseconds shutdown_timeout{2000};
    BeforeSend before_send;
};

class CrashReportClient {
public:
    virtual ~CrashReportClient() = default;
    // Kept in the client's scope (at most 100) and attached to later events.
    virtual void add_breadcrumb(CrashBreadcrumb breadcrumb) = 0;
    // Filters the event, attaches the breadcrumbs and sends it.
    virtual void capture(CrashEvent event) = 0;
    // Waits at most the shutdown time-out for events still being delivered.
    virtual void close() = 0;
};

// Builds a client from its options; an unusable DSN is an error text.
using CrashClientFactory =
    std::function<core::Result<std::shared_ptr<CrashReportClient>>(CrashClientOptions options)>;

}  // namespace velmaris::telemetry
