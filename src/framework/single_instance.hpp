// One running instance per user: the first start holds a lock file and
// listens on a Unix socket; a later start hands its command line and working
// folder over that socket and ends.
//
// Both live in a per-user folder of mode 0700 (the runtime folder's
// `<identifier>`, else `<temp>/<identifier>-<uid>`); a folder that belongs to
// another user is refused. Each side checks the other's user id through the
// socket's peer credentials, so a forwarded command line always comes from
// the same user. What is forwarded is still outside input: the shell takes
// only links of its own schemes from it (scheme_links()).
//
// Thread-safety: every member may be called from any thread. The forward
// callback runs on the listener thread; it must return quickly (post to the
// main thread).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "core/result.hpp"

namespace velmaris::framework {

// What a later start hands to the running one.
struct ForwardedStart {
    std::vector<std::string> args;  // its whole command line, program first
    std::string cwd;
};

class SingleInstance;

struct InstanceClaim {
    // Set when this process is the first: it holds the claim until released.
    std::unique_ptr<SingleInstance> primary;
    bool is_primary() const { return primary != nullptr; }
};

class SingleInstance {
public:
    using ForwardCallback = std::function<void(ForwardedStart)>;

    // Takes the claim in `folder`, or, when another process holds it, hands
    // `start` to that process (waiting up to `patience` for it to listen)
    // and answers a claim without a primary.
    static core::Result<InstanceClaim> claim(const std::filesystem::path& folder, const ForwardedStart& start,
                                             std::chrono::milliseconds patience = std::chrono::seconds(5));

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Delivers every forwarded start from now on, those that came before first.
    void on_forward(ForwardCallback callback);
    // Stops listening and gives the claim up (before a restart). Idempotent.
    void release();

    const std::filesystem::path& socket_path() const { return socket_path_; }

private:
    struct Listener;
    SingleInstance(std::filesystem::path folder, int lock_fd, std::unique_ptr<Listener> listener);

    std::filesystem::path socket_path_;
    int lock_fd_;
    std::unique_ptr<Listener> listener_;
};

// <runtime dir>/<identifier>, else <temp dir>/<identifier>-<uid>.
core::Result<std::filesystem::path> instance_folder(const core::Paths& paths);

// The arguments that are links of one of `schemes` (compared without case):
// "velmaris://auth/callback" for the scheme "velmaris".
std::vector<std::string> scheme_links(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

}  // namespace velmaris::framework
