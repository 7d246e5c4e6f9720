/*
 * Holds the fake update store's content: manifests keyed by their channel path and packages keyed
 * by "/packages/<name>", both in maps behind one mutex. The test thread fills them through
 * set_manifest and add_package, while the HTTP server's thread reads them in answer, which the
 * constructor installs as the server's handler. Because both sides take the same lock, content can
 * change while requests arrive.
 */
#include "fakes/update_store.hpp"

#include "core/json.hpp"

namespace velmaris::testing {

FakeUpdateStore::FakeUpdateStore(std::uint16_t port)
    : server_([this](const fakes::ReceivedRequest& request) { return answer(request); }, port) {}

void FakeUpdateStore::set_manifest(const std::string& channel, std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    // Only "rc" selects the release-candidate path; any other channel text, "stable" included,
    // writes or removes the stable manifest.
    const auto path = channel == "rc" ? "/releases/latest-rc.json" : "/releases/latest.json";
    if (text) manifests_[path] = std::move(*text);
    else manifests_.erase(path);
}

void FakeUpdateStore::add_package(const std::string& name, Package package) {
    std::lock_guard lock(mutex_);
    packages_["/packages/" + name] = std::move(package);
}

fakes::Reply FakeUpdateStore::answer(const fakes::ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto path = request.path();
    // Manifests are looked up before packages, and a manifest hit is sent whole as JSON with
    // status 200.
    if (auto it = manifests_.find(path); it != manifests_.end()) return fakes::Reply::json(200, it->second);
    auto it = packages_.find(path);
    if (it == packages_.end()) return fakes::Reply::text(404, "NoSuchKey");
    const auto& package = it->second;
    fakes::Reply reply;
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/gzip"}};
    // A piece_size of 0 means a single piece holding every byte. The max with 1 keeps the step
    // nonzero for an empty package, so the loop just adds no piece. Example: 10 bytes with
    // piece_size 4 gives pieces of 4, 4 and 2.
    const auto piece = package.piece_size ? package.piece_size : std::max<std::size_t>(package.bytes.size(), 1);
    for (std::size_t at = 0; at < package.bytes.size(); at += piece) reply.pieces.push_back(package.bytes.substr(at, piece));
    if (package.announce_length) reply.content_length = package.bytes.size();
    // Long enough that each piece arrives as its own chunk, even on a loaded machine.
    reply.pause = std::chrono::milliseconds(250);
    return reply;
}

// Builds the text through core::Json so the version, url and signature are escaped, and returns it
// as compact text.
std::string FakeUpdateStore::manifest(const std::string& version, const std::string& url,
                                      const std::string& signature) {
    core::Json entry = core::Json::object();
    entry["signature"] = signature;
    entry["url"] = url;
    core::Json platforms = core::Json::object();
    platforms["linux-x86_64"] = entry;
    core::Json manifest = core::Json::object();
    manifest["version"] = version;
    manifest["notes"] = "Fixes and improvements";
    manifest["pub_date"] = "2026-12-01T10:00:00Z";
    manifest["platforms"] = platforms;
    return core::to_compact_text(manifest);
}

}  // namespace velmaris::testing
