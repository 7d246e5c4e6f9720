// The update object store on 127.0.0.1: the two channel manifests
// ("releases/latest.json", "releases/latest-rc.json") and package files
// under "packages/", each sent with its Content-Length or chunked without
// one, in pieces of a chosen size. Anything else answers 404. Every request
// is kept.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/http_server.hpp"

namespace velmaris::testing {

class FakeUpdateStore {
public:
    struct Package {
        std::string bytes{};
        bool announce_length = true;   // false: chunked, no Content-Length
        std::size_t piece_size = 0;     // 0: one piece
    };

    explicit FakeUpdateStore(std::uint16_t port = 0);

    // The bucket base, ending in "/".
    std::string base_url() const { return server_.base_url() + "/"; }
    std::string package_url(const std::string& name) const { return server_.url("/packages/" + name); }

    // channel "stable" or "rc"; nullopt removes it (404).
    void set_manifest(const std::string& channel, std::optional<std::string> text);
    void add_package(const std::string& name, Package package);

    std::vector<fakes::ReceivedRequest> requests() const { return server_.requests(); }
    void wait() { server_.wait(); }

    // A manifest of the documented static form with one linux-x86_64 entry.
    static std::string manifest(const std::string& version, const std::string& url, const std::string& signature);

private:
    fakes::Reply answer(const fakes::ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> manifests_;
    std::map<std::string, Package> packages_;
    fakes::HttpServer server_;
};

}  // namespace velmaris::testing
