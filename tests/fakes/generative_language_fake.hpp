// The generative-language service as the schedule import sees it: records
// each generateContent call (key and body) and answers from a script of
// replies (status and body, a body that cannot be read, a request that
// cannot be sent, a stall that runs into the client's time limit).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "api/schedule_import.hpp"

namespace velmaris::testing {

class FakeGenerativeLanguage final : public api::schedule_import::ExtractionService {
public:
    struct Call {
        std::string key;
        std::string body;
    };

    // Replies in order; with none left, a 500.
    void reply(int status, std::string body);
    // A 200 reply whose first candidate's first part holds `text`.
    void reply_with_model_text(const std::string& text);
    void fail_to_send(std::string cause);
    void stall();  // no reply before the 60-second limit
    void fail_body(std::string cause);  // status 200, then the body cannot be read

    std::vector<Call> calls() const;

    std::expected<api::schedule_import::ServiceReply, api::schedule_import::TransportFailure> generate(
        const std::string& key, const std::string& body) override;

private:
    struct Scripted {
        std::optional<api::schedule_import::ServiceReply> reply;
        std::optional<api::schedule_import::TransportFailure> failure;
    };
    mutable std::mutex mutex_;
    std::deque<Scripted> script_;
    std::vector<Call> calls_;
};

}  // namespace velmaris::testing
