#include "fakes/generative_language_fake.hpp"

#include "core/json.hpp"

namespace velmaris::testing {

using api::schedule_import::ServiceReply;
using api::schedule_import::TransportFailure;

void FakeGenerativeLanguage::reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    script_.push_back({ServiceReply{status, std::move(body), std::nullopt}, std::nullopt});
}

void FakeGenerativeLanguage::reply_with_model_text(const std::string& text) {
    core::Json part = core::Json::object();
    part["text"] = text;
    core::Json content = core::Json::object();
    content["parts"] = core::Json::array({part});
    content["role"] = "model";
    core::Json candidate = core::Json::object();
    candidate["content"] = content;
    candidate["finishReason"] = "STOP";
    core::Json body = core::Json::object();
    body["candidates"] = core::Json::array({candidate});
    body["modelVersion"] = "gemini-2.5-flash-lite";
    reply(200, core::to_compact_text(body));
}

void FakeGenerativeLanguage::fail_to_send(std::string cause) {
    std::lock_guard lock(mutex_);
    script_.push_back({std::nullopt, TransportFailure{TransportFailure::Stage::Send, std::move(cause)}});
}

void FakeGenerativeLanguage::stall() {
    fail_to_send("Timeout was reached: operation timed out after 60000 milliseconds with 0 bytes received");
}

void FakeGenerativeLanguage::fail_body(std::string cause) {
    std::lock_guard lock(mutex_);
    script_.push_back({ServiceReply{200, {}, std::move(cause)}, std::nullopt});
}

std::vector<FakeGenerativeLanguage::Call> FakeGenerativeLanguage::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::expected<ServiceReply, TransportFailure> FakeGenerativeLanguage::generate(const std::string& key,
                                                                               const std::string& body) {
    std::lock_guard lock(mutex_);
    calls_.push_back({key, body});
    if (script_.empty()) return ServiceReply{500, R"({"error":{"code":500,"message":"no reply scripted"}})", {}};
    auto next = std::move(script_.front());
    script_.pop_front();
    if (next.failure) return std::unexpected(std::move(*next.failure));
    return std::move(*next.reply);
}

}  // namespace velmaris::testing
