/*
 * Serves the stored objects through answer(), which holds the same mutex as put() and gets().
 * answer() also counts the GETs for each path and turns the fields of a StoredObject into a
 * scripted Reply.
 */
#include "fakes/object_store.hpp"

namespace velmaris::fakes {

FakeObjectStore::FakeObjectStore(std::uint16_t port) : server_([this](const ReceivedRequest& r) { return answer(r); }, port) {}

void FakeObjectStore::put(const std::string& path, StoredObject object) {
    std::lock_guard lock(mutex_);
    objects_[path] = std::move(object);
}

std::size_t FakeObjectStore::gets(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = gets_.find(path);
    return found == gets_.end() ? 0 : found->second;
}

Reply FakeObjectStore::answer(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto path = request.path();
    if (request.method != "GET") return Reply::text(405, "method not allowed");
    // The count goes up before the lookup, so GETs of missing paths and of scripted statuses count
    // too. Other methods are never counted.
    ++gets_[path];
    auto found = objects_.find(path);
    if (found == objects_.end()) return Reply::text(404, "NoSuchKey");
    const auto& object = found->second;
    if (object.status) return Reply::text(*object.status, "scripted status");
    Reply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    // The sent bytes are the full bytes minus cut_short_by, and never fewer than zero. For
    // example, 10 bytes cut by 3 sends 7 bytes, and a cut of 12 sends none.
    const auto sent = object.bytes.substr(0, object.bytes.size() - std::min(object.cut_short_by, object.bytes.size()));
    // With piece_size 3, those 7 bytes go out as pieces of 3, 3 and 1. An empty body yields no
    // pieces.
    for (std::size_t at = 0; at < sent.size(); at += object.piece_size) reply.pieces.push_back(sent.substr(at, object.piece_size));
    reply.pause = object.pause;
    // The announced length is always the full size, even when the body is cut short.
    if (object.announce_length) reply.content_length = object.bytes.size();
    // Without a length the body ends with the connection.
    reply.close_after = object.cut_short_by > 0 || !object.announce_length;
    return reply;
}

}  // namespace velmaris::fakes
