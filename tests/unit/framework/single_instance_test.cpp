/*
 * Checks SingleInstance. The first claim on a folder becomes primary and listens on a socket
 * there. Later claims connect, hand over their arguments and working folder, and end. Those starts
 * reach the callback set with on_forward, including starts made before it was set. Also covered:
 * the folder's modes and refusals, release and stale sockets, survival after a malformed
 * hand-over, where the folder is placed, and which arguments scheme_links picks. Inbox gathers
 * forwarded starts across threads.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "framework/single_instance.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

// Collects forwarded starts from the listener thread.
class Inbox {
public:
    // The returned callback runs on the listener thread. It appends under the mutex and wakes
    // every waiter.
    SingleInstance::ForwardCallback callback() {
        return [this](ForwardedStart start) {
            std::lock_guard lock(mutex_);
            starts_.push_back(std::move(start));
            arrived_.notify_all();
        };
    }
    // Waits at most five seconds, then returns a copy of everything gathered so far. On timeout
    // this may be fewer than count, which the callers' size assertions catch.
    std::vector<ForwardedStart> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return starts_.size() >= count; });
        return starts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ForwardedStart> starts_;
};

// lstat reads a link's own mode instead of its target's. The 07777 mask keeps setuid, setgid and
// sticky bits, so a result of 0700 means exactly that. A failed lstat leaves the zeroed struct,
// giving 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SingleInstance, ALaterStartHandsItsCommandLineToTheFirstAndEnds) {
    testing::TempDir dir;
    const auto folder = dir / "runtime" / "app.test";
    auto first = SingleInstance::claim(folder, {{"velmaris"}, "/"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->is_primary());
    // The claim leaves the folder at 0700, and the socket has no group or other bits.
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(first->primary->socket_path()) & 077, 0u);

    // A start that comes before anyone listens is kept for the callback.
    auto early = SingleInstance::claim(folder, {{"velmaris", "velmaris://auth/done?x=1"}, "/home/u"});
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->is_primary());
    Inbox inbox;
    first->primary->on_forward(inbox.callback());
    auto later = SingleInstance::claim(folder, {{"velmaris", "--flag"}, "/tmp"});
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->is_primary());

    // The early start must come first: starts kept before on_forward are delivered ahead of later
    // ones, in arrival order.
    const auto starts = inbox.wait_for(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"velmaris", "velmaris://auth/done?x=1"}));
    EXPECT_EQ(starts[0].cwd, "/home/u");
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"velmaris", "--flag"}));
}

TEST(SingleInstance, ReleasedClaimPassesToTheNextStartAndAStaleSocketIsReplaced) {
    testing::TempDir dir;
    const auto folder = dir / "inst";
    {
        auto first = SingleInstance::claim(folder, {});
        ASSERT_TRUE(first && first->is_primary());
        // release removes the socket file, so the next claim finds the folder free.
        first->primary->release();
        EXPECT_FALSE(fs::exists(folder / "instance.sock"));
    }
    // A socket file left by an instance that died.
    testing::write_file(folder / "instance.sock", "");
    // A regular file at the socket path does not block the claim; it is replaced and the new claim
    // becomes primary.
    auto next = SingleInstance::claim(folder, {});
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->is_primary());
    Inbox inbox;
    next->primary->on_forward(inbox.callback());
    // A non-primary claim still counts as success once its start is handed over.
    ASSERT_TRUE(SingleInstance::claim(folder, {{"second"}, ""}));
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST(SingleInstance, FolderOpenToOthersIsClosedAndAForeignOrFakeFolderRefused) {
    testing::TempDir dir;
    fs::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    auto claim = SingleInstance::claim(dir / "open", {});
    ASSERT_TRUE(claim);
    EXPECT_EQ(mode_of(dir / "open"), 0700u);

    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    // A link to a folder is refused with "not a folder", so the claim does not follow links.
    auto linked = SingleInstance::claim(dir / "link", {});
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, "Failed to use " + (dir / "link").string() + ": it is not a folder");

    if (::getuid() == 0) {  // only root can hand a folder to another user
        fs::create_directories(dir / "foreign");
        ASSERT_EQ(::chown((dir / "foreign").c_str(), 65534, 65534), 0);
        auto foreign = SingleInstance::claim(dir / "foreign", {});
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error().message,
                  "Failed to use " + (dir / "foreign").string() + ": it belongs to another user");
    }
}

TEST(SingleInstance, MalformedHandOverIsIgnoredAndTheListenerGoesOn) {
    testing::TempDir dir;
    auto first = SingleInstance::claim(dir / "i", {});
    ASSERT_TRUE(first && first->is_primary());
    Inbox inbox;
    first->primary->on_forward(inbox.callback());
    testing::LogCapture logs;

    // Connects by hand and sends a JSON line whose arguments are numbers. The primary closes
    // without answering "ok", so read sees end of file (0).
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first->primary->socket_path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::string garbage = "{\"args\": [1, 2]}\n";
    ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
    char answer[8];
    EXPECT_EQ(::read(fd, answer, sizeof(answer)), 0);  // closed without "ok"
    ::close(fd);

    // A proper claim afterwards is still delivered, showing the listener outlived the bad
    // hand-over; the log names the reason.
    ASSERT_TRUE(SingleInstance::claim(dir / "i", {{"good"}, ""}));
    const auto starts = inbox.wait_for(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"good"}));
    EXPECT_TRUE(logs.contains("Ignored a malformed start handed over by a second instance: an argument is not text"));
}

TEST(SingleInstance, FolderFollowsTheRuntimeFolderElseTheTemporaryOne) {
    // With a runtime folder the instance folder is <runtime>/<id>. Otherwise it is TMPDIR with
    // "<id>-<uid>" appended, for example "/t/app.x-1000" for uid 1000.
    const auto rooted = core::Paths::rooted_at("/r", "app.x");
    EXPECT_EQ(instance_folder(rooted).value(), fs::path("/r/runtime/app.x"));
    core::PathInputs inputs;
    inputs.environment = {{"TMPDIR", "/t"}};
    EXPECT_EQ(instance_folder(core::Paths("app.x", inputs)).value(),
              fs::path("/t/app.x-" + std::to_string(::getuid())));
}

TEST(SchemeLinks, OnlyLinksOfTheProgramsSchemesAreTaken) {
    const std::vector<std::string> args = {"/usr/bin/velmaris", "velmaris://auth/done", "VELMARIS:open",
                                           "https://evil.example", "--velmaris:x", "velmarisx://y", "velmaris"};
    EXPECT_EQ(scheme_links(args, {"velmaris"}), (std::vector<std::string>{"velmaris://auth/done", "VELMARIS:open"}));
    EXPECT_TRUE(scheme_links(args, {}).empty());
}

}  // namespace
}  // namespace velmaris::framework
