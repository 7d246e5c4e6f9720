// The JSON answers of the fake cloud API's stateful side, with the CORS
// headers the page's own requests need.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"

namespace velmaris::fakes::cloud_replies {

inline Reply with_cors(Reply reply) {
    static const std::vector<std::pair<std::string, std::string>> cors = {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Headers", "authorization, content-type, accept, x-api-key"},
        {"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"},
    };
    for (const auto& header : cors) reply.headers.push_back(header);
    return reply;
}

inline Reply json_reply(int status, const nlohmann::json& body) { return with_cors(Reply::json(status, body.dump())); }

}  // namespace velmaris::fakes::cloud_replies
