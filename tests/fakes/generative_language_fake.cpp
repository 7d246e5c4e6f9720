/*
 * Plays back a first-in, first-out script of replies to every request, whatever its path or
 * method. Once the script is used up, it answers with the fallback model-text reply if one is set,
 * and otherwise with a 500 in the service's error shape. The script, the fallback and the popping
 * in next() share one mutex. Requests are recorded by the HttpServer, and calls() turns them into
 * path, decoded key, content type and body.
 */
#include "fakes/generative_language_fake.hpp"

#include "core/json.hpp"

namespace velmaris::testing {
namespace {

// Each "%XY" becomes one byte, so "a%2Fb" gives "a/b". A '%' with fewer than two characters after
// it is kept as it is, and '+' stays '+'.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // std::stoi with base 16 reads the two hex digits; a pair that is not hex makes it
            // throw.
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string query_key(const std::string& target) {
    // Only a key that is the first query parameter is found; a target like "/m?alt=json&key=k"
    // gives an empty key. Everything after "?key=" is decoded, including any later parameters.
    const auto at = target.find("?key=");
    return at == std::string::npos ? std::string() : percent_decoded(std::string_view(target).substr(at + 5));
}

}  // namespace

namespace {

fakes::Reply model_text_reply(const std::string& text) {
    // One candidate holding one part with the text, role "model" and finishReason "STOP", so a
    // client reading the first part of the first candidate gets the text back.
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
    return fakes::Reply::json(200, core::to_compact_text(body));
}

}  // namespace

FakeGenerativeLanguage::FakeGenerativeLanguage(std::uint16_t port)
    : server_([this](const fakes::ReceivedRequest&) { return next(); }, port) {}

void FakeGenerativeLanguage::reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    script_.push_back(fakes::Reply::json(status, std::move(body)));
}

void FakeGenerativeLanguage::reply_with_model_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    script_.push_back(model_text_reply(text));
}

void FakeGenerativeLanguage::always_reply_with_model_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    fallback_ = model_text_reply(text);
}

void FakeGenerativeLanguage::stall(std::chrono::milliseconds delay) {
    // HttpServer waits the delay before writing anything, and the body carries an empty candidates
    // list.
    auto stalled = fakes::Reply::json(200, R"({"candidates":[]})");
    stalled.delay = delay;
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(stalled));
}

void FakeGenerativeLanguage::break_off_body() {
    auto broken = fakes::Reply::json(200, R"({"candidates":[{"content")");
    // The announced length of 4096 is far more than the short body, and the connection closes
    // after sending, so the client sees the body end early.
    broken.content_length = 4096;
    broken.close_after = true;
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(broken));
}

fakes::Reply FakeGenerativeLanguage::next() {
    std::lock_guard lock(mutex_);
    // The fallback is returned as a copy and never consumed, so it answers every later call.
    if (script_.empty() && fallback_) return *fallback_;
    if (script_.empty())
        return fakes::Reply::json(500, R"({"error":{"code":500,"message":"no reply scripted","status":"INTERNAL"}})");
    // Replies are served in the order they were scripted and each is used once.
    auto reply = std::move(script_.front());
    script_.pop_front();
    return reply;
}

std::vector<FakeGenerativeLanguage::Call> FakeGenerativeLanguage::calls() const {
    std::vector<Call> out;
    for (const auto& request : server_.requests())
        out.push_back({request.path(), query_key(request.target), request.header("Content-Type").value_or(""),
                       request.body});
    return out;
}

}  // namespace velmaris::testing
