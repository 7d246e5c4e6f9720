/*
 * Sends one meeting's transcript to the cloud service for summarising and stores the result where
 * a local run would. cloud_summarize reads the address and credentials from the store files on
 * every call, checks the address, pushes a minimal record of the meeting to the sync endpoint,
 * then posts the summarize request. The reply's markdown and meeting name are saved, and the title
 * applied, inside write_if_newest, so a run that has been superseded writes nothing.
 * apply_ai_title guards the meeting's title against regeneration and against titles the user set.
 */
#include "summary/cloud_summary.hpp"

#include <fmt/format.h>

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "database/models.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/summary.hpp"
#include "framework/app.hpp"
#include "framework/store.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "net/loopback.hpp"
#include "summary/text_functions.hpp"

namespace velmaris::summary {
namespace {

using core::Json;
using database::repositories::MeetingsRepository;
using database::repositories::SummaryProcessesRepository;

// Every log line written here carries this target.
constexpr std::string_view kTarget = "app_lib::summary::service";

// None when the store file cannot be loaded; otherwise the key's value as the store returns it.
std::optional<Json> store_value(framework::App& app, const std::string& file, const std::string& key) {
    auto store = framework::StoreManager::of(app)->load(file);
    if (!store) return std::nullopt;
    return (*store)->get(key);
}

// Only a non-empty JSON string counts; a number, null or "" is read as not configured.
std::optional<std::string> non_empty_text(std::optional<Json> value) {
    if (!value || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
    return value->get<std::string>();
}

// https anywhere; plain http only to this machine.
bool acceptable_base(const std::string& base) {
    // Any host is accepted over https.
    if (base.starts_with("https://")) return true;
    if (!base.starts_with("http://")) return false;
    // The port, if present, is cut at the last colon so only the host is tested against the
    // loopback check.
    std::string host = net::host_and_port(base);
    if (auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    return net::is_loopback_host(host);
}

}  // namespace

std::optional<std::string> read_backend_url(framework::App& app) {
    return non_empty_text(store_value(app, "settings.json", "velmarisBackendUrl"));
}

// Unlike the address and the key, an empty token string is accepted; only a missing or non-string
// value counts as not configured.
std::optional<std::string> read_access_token(framework::App& app) {
    auto value = store_value(app, "auth.json", "accessToken");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::string> read_api_key(framework::App& app) {
    return non_empty_text(store_value(app, "settings.json", "velmarisApiKey"));
}

void apply_ai_title(const database::sql::Pool& pool, const std::string& meeting_id, const std::string& title,
                    bool regeneration, bool log_kept_user_title) {
    // An empty title leaves the meeting untouched.
    if (title.empty()) return;
    // A regeneration keeps the current title whatever set it, and is checked before any database
    // query.
    if (regeneration) {
        core::log::info(kTarget, "📝 Skipping AI title update - regeneration preserves existing title for {}",
                        meeting_id);
        return;
    }
    auto user_set = MeetingsRepository::get_title_user_set(pool, meeting_id);
    // A failed lookup is treated like a user-set title, so the title is only replaced when the
    // flag is known to be false.
    if (!user_set || *user_set) {
        if (log_kept_user_title)
            core::log::info(kTarget, "📝 Skipping AI title update - user has manually set title for {}", meeting_id);
        return;
    }
    core::log::info(kTarget, "📝 Updating meeting name to '{}' for meeting_id: {}", title, meeting_id);
    // A failed rename is only logged; the caller's run goes on.
    if (auto updated = MeetingsRepository::update_title(pool, meeting_id, title); !updated)
        core::log::error(kTarget, "⚠️ Failed to update meeting name for {}: {}", meeting_id, updated.error().text());
}

core::Result<bool> cloud_summarize(framework::App& app, const database::sql::Pool& pool,
                                   const SummaryJobRequest& request, const RunToken& token) {
    // Each missing setting answers false so the caller can take the local route; only the missing
    // key is logged.
    const auto base = read_backend_url(app);
    if (!base) return false;
    const auto access_token = read_access_token(app);
    if (!access_token) return false;
    const auto key = read_api_key(app);
    if (!key) {
        core::log::warn(kTarget,
                        "☁️ No service key (velmarisApiKey) in the store: the cloud summary cannot authenticate, "
                        "using the local route");
        return false;
    }
    if (!acceptable_base(*base)) {
        core::log::warn(kTarget, "☁️ Cloud service address is not https; not asking it for {}", request.meeting_id);
        return false;
    }
    // One client with a 120 s total timeout serves both the push and the summarize request.
    const net::HttpClient client({.total_timeout = std::chrono::seconds(120)});
    const std::vector<net::Header> headers = {
        {"Authorization", "Bearer " + *access_token}, {"x-api-key", *key}, {"Content-Type", "application/json"}};

    // Only the id comes from the request; the placeholder title and fixed flags describe a bare
    // completed meeting, and every other collection of the push is sent empty so only this meeting
    // travels.
    core::SortedJson meeting = core::SortedJson::object();
    meeting["id"] = request.meeting_id;
    meeting["title"] = "Untitled Meeting";
    meeting["tags"] = core::SortedJson::array();
    meeting["is_private"] = false;
    meeting["title_user_set"] = false;
    meeting["status"] = "completed";
    core::SortedJson push = core::SortedJson::object();
    push["meetings"] = core::SortedJson::array({meeting});
    for (const char* empty : {"transcripts", "summaries", "folders", "templates", "user_notes"})
        push[empty] = core::SortedJson::array();
    auto pushed = client.send({.method = net::Method::Post, .url = *base + "/api/v1/sync/push", .headers = headers,
                               .body = core::to_compact_text(push)});
    // A transport failure of the push ends the run with an error, but an HTTP error status is only
    // logged and summarising still goes ahead.
    if (!pushed) return core::fail(fmt::format("Pre-sync failed: {}", pushed.error().message));
    if (!pushed->ok())
        core::log::warn(kTarget, "☁️ Pre-sync returned {}, continuing with summarize", net::status_text(pushed->status));
    else
        core::log::info(kTarget, "☁️ Pre-synced meeting {} to backend", request.meeting_id);

    core::SortedJson body = core::SortedJson::object();
    body["transcript"] = request.transcript;
    // An empty template id is sent as "standard_meeting".
    body["template_id"] = request.template_id.empty() ? std::string("standard_meeting") : request.template_id;
    body["custom_prompt"] = request.custom_prompt;
    body["user_notes_markdown"] = request.notes_markdown;
    body["model_provider"] = request.provider;
    body["model_name"] = request.model;
    auto reply = client.send({.method = net::Method::Post,
                              .url = *base + "/api/v1/meetings/" + request.meeting_id + "/summarize",
                              .headers = headers,
                              .body = core::to_compact_text(body)});
    if (!reply) return core::fail(fmt::format("Summarize request failed: {}", reply.error().message));
    // On an error status the reply body is put into the error text.
    if (!reply->ok()) return core::fail(fmt::format("Summarize returned {}: {}", net::status_text(reply->status), reply->body));
    auto parsed = core::parse_json(reply->body);
    if (!parsed) return core::fail(fmt::format("Failed to parse summarize response: {}", parsed.error().message));
    // The reply must be an object holding data; a data value that is not an object, or lacks a
    // string markdown or meeting_name, gives empty markdown or no name rather than an error.
    if (!parsed->is_object() || !parsed->contains("data")) return core::fail("Missing 'data' in response");
    const Json& data = (*parsed)["data"];
    std::string markdown;
    std::optional<std::string> name;
    if (data.is_object()) {
        if (auto it = data.find("markdown"); it != data.end() && it->is_string()) markdown = it->get<std::string>();
        if (auto it = data.find("meeting_name"); it != data.end() && it->is_string()) name = it->get<std::string>();
    }
    core::log::info(kTarget, "☁️ Cloud summarization complete for {}. Markdown length: {}, meeting_name: {}",
                    request.meeting_id, markdown.size(), name.value_or("None"));
    // The markdown is passed through strip_title_heading only when the service returned a name.
    if (name) markdown = strip_title_heading(markdown);

    core::SortedJson result = core::SortedJson::object();
    // The stored result holds generated_at, markdown and meeting_name, the last being null when
    // the reply had no name.
    result["generated_at"] = database::DateTimeUtc::now().to_sql_text();
    result["markdown"] = markdown;
    result["meeting_name"] = name ? core::SortedJson(*name) : core::SortedJson(nullptr);

    std::optional<std::string> store_error;
    // The closure runs only while the token is still the meeting's newest run; a store failure
    // cannot leave the closure as a return value, so it is carried out in store_error. The title
    // is applied before the result is stored, and a kept user title is not logged on this path.
    const bool newest = write_if_newest(token, [&] {
        if (name) apply_ai_title(pool, request.meeting_id, *name, request.regenerate, false);
        auto stored = SummaryProcessesRepository::mark_completed(pool, request.meeting_id, Json(result), 1, 0.0);
        if (!stored) {
            store_error = stored.error().text();
            return;
        }
        // A failure to mark auto_summary_state completed is only logged; the summary itself is
        // already stored.
        if (auto state = MeetingsRepository::set_auto_summary_state(pool, request.meeting_id, std::string("completed"));
            !state)
            core::log::error(kTarget, "⚠️ Failed to set auto_summary_state for {}: {}", request.meeting_id,
                             state.error().text());
    });
    if (!newest) {
        core::log::info(kTarget, "☁️ A newer summary run of {} is under way; this cloud summary is dropped",
                        request.meeting_id);
        // Returning before the event means only the run that stored a summary announces one.
        return true;
    }
    if (store_error) {
        core::log::error(kTarget, "⚠️ Failed to save cloud summary for {}: {}", request.meeting_id, *store_error);
        return core::fail(fmt::format("Failed to save cloud summary: {}", *store_error));
    }
    Json payload = Json::object();
    payload["meeting_id"] = request.meeting_id;
    payload["source"] = "cloud";
    (void)app.events().emit("summary-completed", payload);
    core::log::info(kTarget, "☁️ Cloud summary saved and event emitted for {}", request.meeting_id);
    return true;
}

}  // namespace velmaris::summary
