// The generative-language service on 127.0.0.1: answers POST
// /v1beta/models/<model>:generateContent?key=<key> from a script of
// replies (any status and body, a model text inside a candidate, a stall
// longer than the client's limit, a body that breaks off) and keeps every
// call's key and body. Unscripted calls get a 500 in the service's error form.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/http_server.hpp"

namespace velmaris::testing {

class FakeGenerativeLanguage {
public:
    struct Call {
        std::string path;
        std::string key;  // the query's key, decoded
        std::string content_type;
        std::string body;
    };

    explicit FakeGenerativeLanguage(std::uint16_t port = 0);  // 0 picks a free port

    std::string base_url() const { return server_.base_url(); }

    void reply(int status, std::string body);
    // A 200 reply whose first candidate's first part holds `text`.
    void reply_with_model_text(const std::string& text);
    void stall(std::chrono::milliseconds delay);
    void break_off_body();  // status 200, then the connection closes mid-body
    // What every call gets once the script is used up (instead of a 500).
    void always_reply_with_model_text(const std::string& text);
    // Serves until the process is stopped (the program form).
    void wait() { server_.wait(); }

    std::vector<Call> calls() const;

private:
    fakes::Reply next();

    mutable std::mutex mutex_;
    std::deque<fakes::Reply> script_;
    std::optional<fakes::Reply> fallback_;
    fakes::HttpServer server_;
};

}  // namespace velmaris::testing
