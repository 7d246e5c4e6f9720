/*
 * Sends one generateContent POST to the generative-language service and turns the HTTP client's
 * answer into either a ServiceReply or a TransportFailure. The constructor trims the base address
 * once, and each generate call builds a fresh client with the stored time limit, runs the exchange
 * on the blocking pool and waits for it. setup_from pairs such a service, limited by
 * kImportTimeLimit, with the deployment's fallback key.
 */
#include "api/generative_language.hpp"

#include "core/runtime.hpp"
#include "net/http_client.hpp"

namespace velmaris::api::schedule_import {
namespace {

// Keeps a key with "&", "#" or blanks from changing the address around it.
std::string percent_encoded(std::string_view text) {
    // Each byte outside the unreserved set becomes "%" and two upper-case hex digits, so "a b&"
    // turns into "a%20b%26". Reading bytes as unsigned char keeps values above 127 valid for
    // isalnum, and 0xC3 becomes "%C3".
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

}  // namespace

GenerativeLanguageService::GenerativeLanguageService(std::string base_url, std::chrono::milliseconds total_timeout)
    : base_url_(std::move(base_url)), total_timeout_(total_timeout) {
    while (base_url_.ends_with('/')) base_url_.pop_back();
}

std::expected<ServiceReply, TransportFailure> GenerativeLanguageService::generate(const std::string& key,
                                                                                 const std::string& body) {
    net::ClientOptions options;
    options.total_timeout = total_timeout_;
    const net::HttpClient client(options);
    net::Request request;
    request.method = net::Method::Post;
    request.url = fmt::format("{}{}?key={}", base_url_, kModelPath, percent_encoded(key));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.keep_broken_reply = true;
    // The exchange holds its thread for up to the time limit: the blocking pool's work.
    auto response = core::runtime().submit_blocking([&] { return client.send(request); }).get();
    // No HTTP answer at all, whether from connection trouble or the time limit, becomes a
    // Send-stage failure carrying the client's message.
    if (!response) return std::unexpected(TransportFailure{TransportFailure::Stage::Send, response.error().message});
    ServiceReply reply{static_cast<int>(response->status), std::move(response->body), std::nullopt};
    // Because keep_broken_reply is set, a reply cut off mid-body still counts as a reply: its
    // status and the part of the body received are kept, and the break's message goes into
    // body_error.
    if (response->broken_off) reply.body_error = response->broken_off->message;
    return reply;
}

std::shared_ptr<ScheduleImportSetup> setup_from(const core::DeploymentSettings& deployment) {
    return std::make_shared<ScheduleImportSetup>(ScheduleImportSetup{
        std::make_shared<GenerativeLanguageService>(deployment.generative_language_base, kImportTimeLimit),
        deployment.google_fallback_key});
}

}  // namespace velmaris::api::schedule_import
