/*
 * Keeps one running instance per user through a lock file and a Unix socket in a private folder.
 * claim() secures the folder and tries a non-blocking exclusive flock on the lock file. If it gets
 * the lock, it binds the socket and starts a Listener thread. If another process holds the lock,
 * it connects to that socket, sends one JSON line of arguments and working folder, and waits for
 * the line "ok". The Listener serves one connection at a time. It checks the peer's user and reads
 * and parses one line, then answers "ok" and passes the start to the callback, or queues it until
 * on_forward() sets one. release() stops the thread through a wake-up pipe, then removes the
 * socket before closing the lock.
 */
#include "framework/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/log.hpp"

namespace velmaris::framework {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLogTarget = "app_lib::single_instance";
constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
// A forwarded command line is small; anything longer is refused.
constexpr std::size_t kMaxMessage = 64 * 1024;
// One deadline covers a whole exchange on both sides: sending the start and reading the reply
// share these two seconds.
constexpr auto kExchangeTimeout = std::chrono::seconds(2);

std::string system_error(int error) { return std::strerror(error); }

std::unexpected<core::Error> failure(std::string_view what, const fs::path& path, int error) {
    return core::fail(fmt::format("Failed to {} {}: {}", what, path.string(), system_error(error)));
}

// Sole owner of one descriptor, closed on destruction or reset(); -1 means none, and copying is
// deleted so it is never closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    // Closes what this object held, then takes the other's descriptor and leaves the other at -1;
    // assigning an object to itself changes nothing.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    // Gives the descriptor up without closing it; claim() uses this to hand the lock and socket to
    // SingleInstance and Listener.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The folder exists, is a real folder of ours and is closed to everyone else.
core::Status secure_folder(const fs::path& folder) {
    std::error_code ec;
    // Errors creating the parents are ignored here; the mkdir below reports any path that still
    // cannot be made.
    fs::create_directories(folder.parent_path(), ec);
    // EEXIST is accepted because the lstat checks below decide whether an existing entry may be
    // used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure("create", folder, errno);
    struct stat info {};
    // lstat does not follow links, so a symbolic link placed at the folder path fails S_ISDIR and
    // is refused.
    if (::lstat(folder.c_str(), &info) != 0) return failure("inspect", folder, errno);
    if (!S_ISDIR(info.st_mode))
        return core::fail(fmt::format("Failed to use {}: it is not a folder", folder.string()));
    if (info.st_uid != ::getuid())
        return core::fail(fmt::format("Failed to use {}: it belongs to another user", folder.string()));
    // Only loosens nothing: mode bits for group or others are stripped, e.g. an existing 0755
    // folder is changed to 0700, while 0700 is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return failure("protect", folder, errno);
    return core::ok();
}

core::Result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    // sun_path needs room for the terminating NUL copied below, so a path exactly as long as
    // sun_path is already refused.
    if (text.size() >= sizeof(address.sun_path))
        return core::fail(fmt::format("Failed to use {}: the path is too long for a socket", path.string()));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool same_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A peer whose credentials cannot be read is treated as another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

// Waits until `fd` can be read or written, within the deadline.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so a poll interrupted by EINTR never stretches
        // the deadline; under one millisecond left counts as expired because the cast truncates.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

core::Status send_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_for(fd, POLLOUT, deadline)) return core::fail("timed out");
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE that
        // would end the process.
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return core::fail(system_error(errno));
        }
        // send may take only part of the bytes; the loop resends the rest until the view is empty.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return core::ok();
}

// One line (without its line end), at most kMaxMessage bytes.
core::Result<std::string> receive_line(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    char buffer[4096];
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return core::fail("timed out");
        const auto got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return core::fail(system_error(errno));
        }
        if (got == 0) return core::fail("connection closed early");
        line.append(buffer, static_cast<std::size_t>(got));
        // Only the first line is returned; any bytes after its newline are dropped.
        if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
        // Checked only after a chunk without a newline, so the buffer can reach kMaxMessage plus
        // one chunk before being refused.
        if (line.size() > kMaxMessage) return core::fail("message too long");
    }
}

core::Result<ForwardedStart> read_start(const std::string& text) {
    // Parsing with exceptions off yields a discarded value on bad text instead of throwing.
    const auto tree = core::Json::parse(text, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return core::fail("not a JSON object");
    ForwardedStart start;
    const auto args = tree.find("args");
    if (args == tree.end() || !args->is_array()) return core::fail("no argument list");
    for (const auto& arg : *args) {
        // A single non-text entry rejects the whole start rather than skipping that entry.
        if (!arg.is_string()) return core::fail("an argument is not text");
        start.args.push_back(arg.get<std::string>());
    }
    // cwd is optional: when it is missing or not text, the start keeps an empty folder.
    if (const auto cwd = tree.find("cwd"); cwd != tree.end() && cwd->is_string()) start.cwd = cwd->get<std::string>();
    return start;
}

// Connects to the running instance, hands the start over and waits for its word.
core::Status forward(const fs::path& socket_path, const ForwardedStart& start, std::chrono::milliseconds patience) {
    const auto address = VEL_TRY(socket_address(socket_path));
    const auto give_up = std::chrono::steady_clock::now() + patience;
    FileDescriptor fd;
    // The running instance may hold the lock a moment before it listens.
    for (;;) {
        // A fresh socket is opened for each attempt, retried every 50 ms until patience runs out,
        // e.g. about a hundred tries under the default five seconds.
        fd = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) return core::fail(fmt::format("Failed to open a socket: {}", system_error(errno)));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        const int error = errno;
        if (std::chrono::steady_clock::now() >= give_up)
            return core::fail(fmt::format("Failed to reach the running instance at {}: {}", socket_path.string(),
                                          system_error(error)));
        fd.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!same_user(fd.get()))
        return core::fail(fmt::format("Refused the instance at {}: it runs as another user", socket_path.string()));

    core::Json message = {{"args", start.args}, {"cwd", start.cwd}};
    // patience covers only reaching the socket; the exchange itself gets its own kExchangeTimeout
    // from here.
    const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
    auto sent = send_all(fd.get(), core::to_compact_text(message) + "\n", deadline);
    if (!sent) return core::fail("Failed to hand the start to the running instance: " + sent.error().message);
    auto answer = receive_line(fd.get(), deadline);
    // Any reply other than exactly "ok" fails, and the reply text or receive error goes into the
    // message.
    if (!answer || *answer != "ok")
        return core::fail("The running instance did not confirm the start: " +
                          (answer ? *answer : answer.error().message));
    return core::ok();
}

}  // namespace

// Accepts one connection at a time on its own thread until stopped. The
// thread starts only once the listener is complete (start()), and it touches
// nothing but the listener itself.
struct SingleInstance::Listener {
    Listener(int listen_fd, int wake_read, int wake_write) : listen_fd(listen_fd), wake{wake_read, wake_write} {}
    ~Listener() { stop(); }

    // The thread uses this object through its pointer, so the Listener is kept on the heap and
    // started only after it is fully built.
    void start() { thread = std::thread([this] { loop(); }); }

    // The wake-up byte makes loop() return so join() cannot hang; after the fds are set to -1 and
    // the thread is joined, a second stop() does nothing.
    void stop() {
        if (thread.joinable()) {
            const char byte = 0;
            while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        for (int* fd : {&listen_fd, &wake[0], &wake[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // Sleeps until a start arrives or the wake-up pipe is written: no timer.
    void loop() {
        for (;;) {
            pollfd entries[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int ready = ::poll(entries, 2, -1);
            if (ready < 0 && errno != EINTR) return;
            // The wake-up pipe is checked before the listening socket, so stop() wins even when a
            // connection is waiting.
            if (entries[1].revents != 0) return;
            if (ready <= 0 || (entries[0].revents & POLLIN) == 0) continue;
            FileDescriptor peer(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
            // Each connection is served on this thread before the next accept, so one slow peer
            // holds the loop for at most kExchangeTimeout.
            if (peer.get() >= 0) serve(peer.get());
        }
    }

    void serve(int fd) {
        if (!same_user(fd)) {
            core::log::warn(kLogTarget, "Refused a start handed over by another user");
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
        auto line = receive_line(fd, deadline);
        // A receive error is turned into a failed start so both kinds of failure share the warning
        // below.
        auto start = line ? read_start(*line) : core::Result<ForwardedStart>(core::fail(line.error()));
        if (!start) {
            core::log::warn(kLogTarget, "Ignored a malformed start handed over by a second instance: {}",
                            start.error().message);
            return;
        }
        (void)send_all(fd, "ok\n", deadline);
        deliver(std::move(*start));
    }

    void deliver(ForwardedStart start) {
        // The callback is copied under the lock and called after it is released, so a callback may
        // itself call on_forward() without deadlocking.
        ForwardCallback delivered;
        {
            std::lock_guard lock(mutex);
            if (!callback) {
                early.push_back(std::move(start));
                return;
            }
            delivered = callback;
        }
        delivered(std::move(start));
    }

    // Replaces the callback, then delivers the starts queued before it, in arrival order, on the
    // calling thread.
    void on_forward(ForwardCallback given) {
        std::deque<ForwardedStart> waiting;
        {
            std::lock_guard lock(mutex);
            callback = given;
            waiting.swap(early);
        }
        for (auto& start : waiting) given(std::move(start));
    }

    int listen_fd;
    int wake[2];
    std::thread thread;
    std::mutex mutex;
    ForwardCallback callback;
    std::deque<ForwardedStart> early;
};

core::Result<InstanceClaim> SingleInstance::claim(const fs::path& folder, const ForwardedStart& start,
                                                   std::chrono::milliseconds patience) {
    VEL_TRY_STATUS(secure_folder(folder));
    const auto lock_path = folder / kLockName;
    const auto socket_path = folder / kSocketName;

    // O_NOFOLLOW makes a symbolic link at the lock path fail to open instead of locking its
    // target.
    FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return failure("open", lock_path, errno);
    // LOCK_NB returns at once; EWOULDBLOCK means another process holds the claim, so the start is
    // forwarded and a claim without a primary is returned.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return failure("lock", lock_path, errno);
        VEL_TRY_STATUS(forward(socket_path, start, patience));
        return InstanceClaim{};
    }

    // We hold the lock, so a socket file left here belongs to an instance that is gone.
    ::unlink(socket_path.c_str());
    const auto address = VEL_TRY(socket_address(socket_path));
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return failure("open a socket for", socket_path, errno);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return failure("bind", socket_path, errno);
    ::chmod(socket_path.c_str(), 0600);
    if (::listen(listener.get(), 8) != 0) return failure("listen on", socket_path, errno);

    int wake[2];
    // Returning here closes the listening socket and the lock through their FileDescriptor owners,
    // giving the claim back.
    if (::pipe2(wake, O_CLOEXEC) != 0) return failure("open a wake-up pipe for", socket_path, errno);

    InstanceClaim claim;
    // The constructor is private, hence reset(new …); release() hands both descriptors to their
    // new owners.
    claim.primary.reset(new SingleInstance(folder, lock.release(), std::make_unique<Listener>(listener.release(), wake[0], wake[1])));
    claim.primary->listener_->start();
    return claim;
}

SingleInstance::SingleInstance(fs::path folder, int lock_fd, std::unique_ptr<Listener> listener)
    : socket_path_(folder / kSocketName), lock_fd_(lock_fd), listener_(std::move(listener)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::on_forward(ForwardCallback callback) {
    if (listener_) listener_->on_forward(std::move(callback));
}

// Returns early once listener_ is gone, which makes repeated calls and the destructor's call
// harmless.
void SingleInstance::release() {
    if (!listener_) return;
    listener_->stop();
    listener_.reset();
    // The socket goes before the lock, so the next primary never loses its own.
    ::unlink(socket_path_.c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

core::Result<fs::path> instance_folder(const core::Paths& paths) {
    if (auto runtime = paths.runtime_dir()) return *runtime / paths.identifier();
    const auto temp = VEL_TRY(paths.temp_dir());
    // The uid in the name keeps users apart in a temp folder shared by all of them.
    return temp / fmt::format("{}-{}", paths.identifier(), ::getuid());
}

std::vector<std::string> scheme_links(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
    std::vector<std::string> links;
    for (const auto& arg : args) {
        const auto colon = arg.find(':');
        if (colon == std::string::npos) continue;
        for (const auto& scheme : schemes) {
            if (scheme.size() != colon) continue;
            bool same = true;
            for (std::size_t i = 0; i < colon && same; ++i)
                same = std::tolower(static_cast<unsigned char>(arg[i])) == std::tolower(static_cast<unsigned char>(scheme[i]));
            if (same) {
                links.push_back(arg);
                break;
            }
        }
    }
    return links;
}

}  // namespace velmaris::framework
