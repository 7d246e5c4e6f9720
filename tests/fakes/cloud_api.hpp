// The cloud API, as the proxy and the sync see it, on 127.0.0.1:
//   GET  /api/v1/sync/pull            the next pull batch (set_pull_batch), as JSON
//   POST /api/v1/sync/push            set_push_reply (200 {} at first)
//   POST /api/v1/meetings/<id>/summarize
//                                     set_summarize_reply (200 with data.markdown
//                                     "# Cloud notes\n\nFrom the cloud." and
//                                     data.meeting_name "Cloud notes" at first)
//   any  /echo…                       200 with {"method","path","headers":{lower-case name: value},"body"}
//   any  /status/<n>                  status n with {"error":"status <n>"} (204: no body)
//   any  /hang                        never answers (until the server stops)
//   any  /redirect?to=<url>           302 to that address
// Everything received is kept (requests()).
#pragma once

#include <mutex>
#include <string>

#include "fakes/http_server.hpp"

namespace velmaris::fakes {

class CloudApi {
public:
    CloudApi();
    std::string base_url() const { return server_.base_url(); }
    std::string url(std::string_view path) const { return server_.url(path); }
    std::vector<ReceivedRequest> requests() const { return server_.requests(); }
    void set_pull_batch(std::string json);
    void set_push_reply(Reply reply);
    void set_summarize_reply(Reply reply);
    HttpServer& server() { return server_; }

private:
    Reply answer(const ReceivedRequest& request);

    std::mutex lock_;
    std::string pull_batch_ = "{}";
    Reply push_reply_ = Reply::json(200, "{}");
    Reply summarize_reply_ = Reply::json(
        200, R"({"data":{"markdown":"# Cloud notes\n\nFrom the cloud.","meeting_name":"Cloud notes"}})");
    HttpServer server_;
};

}  // namespace velmaris::fakes
