// A fake of the public object store (model files, update packages): objects
// put at a path are served by GET, whole or cut into pieces, and each can be
// made to misbehave: no Content-Length, a status of its own, a body cut short
// with the full length announced, or a pause between pieces.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/http_server.hpp"

namespace velmaris::fakes {

struct StoredObject {
    std::string bytes{};
    bool announce_length = true;
    std::optional<int> status{};        // answer this instead of 200
    std::size_t cut_short_by = 0;       // send fewer bytes than announced, then close
    std::size_t piece_size = 64 * 1024;
    std::chrono::milliseconds pause{0};  // before each piece
};

class FakeObjectStore {
public:
    explicit FakeObjectStore(std::uint16_t port = 0);

    void put(const std::string& path, StoredObject object);
    std::string url(const std::string& path) const { return server_.url(path); }
    std::string base_url() const { return server_.base_url(); }
    std::size_t gets(const std::string& path) const;
    HttpServer& server() { return server_; }

private:
    Reply answer(const ReceivedRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, StoredObject> objects_;
    std::map<std::string, std::size_t> gets_;
    HttpServer server_;
};

}  // namespace velmaris::fakes
