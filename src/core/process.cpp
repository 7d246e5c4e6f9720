/*
 * Starts child programs with posix_spawnp and wraps each in a Child whose Impl owns the pid, an
 * optional pidfd, the ChildPipes and the reaped status. launch builds the pipes, the file actions
 * and the signal attributes, spawns the program, then hands our pipe ends to Impl. Reading and
 * waiting go through ChildPipes, with try_reap as the stop condition for a wait. reap_mutex orders
 * reaping against kill() and exit_status(). A Child destroyed before its process was reaped passes
 * the pid to a detached thread that waits for it.
 */
#include "core/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/child_pipes.hpp"
#include "core/log.hpp"

extern char** environ;

namespace velmaris::core {
namespace {

constexpr std::string_view kTarget = "app_lib::process";
// Without pidfds a wait for the exit falls back to looking this often.
constexpr int kExitPollMs = 10;

std::string error_text(int error) { return std::generic_category().message(error); }

// nullopt means no limit. A duration becomes an absolute steady-clock instant, which wall-clock
// changes cannot move.
ChildPipes::Deadline deadline_after(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) return std::nullopt;
    return std::chrono::steady_clock::now() + *timeout;
}

// Resetting to -1 makes a second close of the same variable a no-op, rather than closing a
// descriptor number that was reused meanwhile.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

ExitStatus decode(int wait_status) {
    ExitStatus status;
    if (WIFEXITED(wait_status)) status.code = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) status.signal = WTERMSIG(wait_status);
    return status;
}

void reap_in_background(pid_t pid, const std::string& program) {
    try {
        // The thread captures only the pid. The loop retries waitpid after EINTR and gives up on
        // any other error.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        log::warn(kTarget, "Cannot reap {} (pid {}): {}", program, pid, e.what());
    }
}

// Pipes for the child's standard streams; both ends carry O_CLOEXEC, so no
// other child started meanwhile inherits them.
struct StreamPipes {
    // Index 0 is the read end and 1 the write end, as pipe2 fills them; -1 marks a stream without
    // a pipe.
    std::array<std::array<int, 2>, 3> ends{{{-1, -1}, {-1, -1}, {-1, -1}}};

    // After a spawn this also closes the child's ends in our process. While we hold a write end,
    // reading the child's output would never see end-of-file.
    ~StreamPipes() {
        for (auto& pair : ends)
            for (int& fd : pair) close_fd(fd);
    }
    // The end the child uses for `stream` (0 reads, 1 and 2 write).
    int& child_end(int stream) { return ends[stream][stream == 0 ? 0 : 1]; }
    // exchange leaves -1 behind, so the destructor does not close the end that Impl now owns. For
    // a stream without a pipe it returns -1.
    int take_our_end(int stream) { return std::exchange(ends[stream][stream == 0 ? 1 : 0], -1); }
};

// The child's environment: ours with `overrides` set or replaced.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& overrides) {
        if (overrides.empty()) return;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            // Entries whose name is overridden are dropped, so each name appears once. An entry
            // without '=' is compared as a whole.
            if (!overrides.contains(std::string(text.substr(0, text.find('='))))) storage_.emplace_back(text);
        }
        for (const auto& [name, value] : overrides) storage_.push_back(name + "=" + value);
        // Pointers are taken only after storage_ stops growing, since growing the vector could
        // move the strings' buffers.
        for (auto& entry : storage_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** envp() { return pointers_.empty() ? environ : pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

}  // namespace

std::string ExitStatus::describe() const {
    if (signal != 0) return fmt::format("signal {}", signal);
    if (code >= 0) return fmt::format("exit code {}", code);
    return "unknown status";
}

struct Child::Impl {
    // glibc 2.36 declares pidfd_open without C linkage, hence the bare syscall.
    Impl(std::string name, pid_t id, int in, int out, int err, const SpawnOptions& options)
        : program(std::move(name)),
          pid(id),
          pidfd(static_cast<int>(::syscall(SYS_pidfd_open, id, 0))),
          pipes(in, out, err),
          stdout_piped(options.stdout_mode == Stdio::Pipe),
          stderr_piped(options.stderr_mode == Stdio::Pipe) {}

    ~Impl() {
        // The status check under reap_mutex decides whether a background thread must still reap
        // the pid.
        close_fd(pidfd);
        std::lock_guard lock(reap_mutex);
        if (!status) reap_in_background(pid, program);
    }

    // True once the process ended and was reaped.
    bool try_reap() {
        std::lock_guard lock(reap_mutex);
        // Once a status is stored, no further waitpid is made, since by then the pid may belong to
        // another process.
        if (status) return true;
        int wait_status = 0;
        pid_t got;
        do {
            // With WNOHANG, waitpid returns 0 while the child still runs. status stays empty and
            // the answer is false.
            got = ::waitpid(pid, &wait_status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == pid) {
            status = decode(wait_status);
        } else if (got < 0) {
            // Reaped elsewhere (or SIGCHLD is ignored): it ended, status unknown.
            log::warn(kTarget, "Lost the exit status of {}: {}", program, error_text(errno));
            // An empty ExitStatus (code -1, signal 0) still counts as ended, so a wait can finish.
            status = ExitStatus{};
        }
        return status.has_value();
    }

    Result<std::string> read_to_end(bool from_stdout, std::optional<std::chrono::milliseconds> timeout) {
        const char* stream = from_stdout ? "standard output" : "standard error";
        // Reading a stream that was inherited or sent to /dev/null is refused as invalid input
        // rather than blocking.
        if (!(from_stdout ? stdout_piped : stderr_piped))
            return fail(fmt::format("Failed to read from {}: {} is not a pipe", program, stream),
                        ErrorKind::InvalidInput);
        const auto deadline = deadline_after(timeout);
        auto text = from_stdout ? pipes.read_stdout_to_end(deadline) : pipes.read_stderr_to_end(deadline);
        if (!text) return fail(text.error().prefixed(fmt::format("Failed to read from {}: ", program)));
        // On a time-out the read yields an empty inner optional, reported as retryable. Bytes read
        // so far stay in ChildPipes.
        if (!*text) return fail(fmt::format("Timed out reading from {}", program), ErrorKind::Retryable);
        return std::move(**text);
    }

    const std::string program;
    const pid_t pid;
    int pidfd;  // -1 where the kernel offers none
    ChildPipes pipes;
    const bool stdout_piped;
    const bool stderr_piped;

    mutable std::mutex reap_mutex;  // orders kill() against reaping
    std::optional<ExitStatus> status;
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

pid_t Child::pid() const { return impl_->pid; }
const std::string& Child::program() const { return impl_->program; }

Result<Child> Child::start(const std::vector<std::string>& argv, const SpawnOptions& options) {
    return launch(argv, options, false);
}

Result<Child> Child::launch(const std::vector<std::string>& argv, const SpawnOptions& options,
                            bool own_session) {
    if (argv.empty() || argv.front().empty())
        return fail("Failed to start process: no program given", ErrorKind::InvalidInput);
    const std::string& program = argv.front();
    auto failure = [&](const std::string& cause, ErrorKind kind = ErrorKind::Failed) {
        return fail(fmt::format("Failed to start {}: {}", program, cause), kind);
    };
    // A std::string may hold NUL bytes, but c_str() would cut the argument off there, so such
    // arguments are refused.
    for (const auto& arg : argv)
        if (arg.find('\0') != std::string::npos)
            return failure("argument holds a NUL byte", ErrorKind::InvalidInput);

    const std::array<Stdio, 3> modes = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    StreamPipes pipes;
    // On a pipe2 failure, the StreamPipes destructor closes the pipes already made.
    for (std::size_t stream = 0; stream < 3; ++stream)
        if (modes[stream] == Stdio::Pipe && ::pipe2(pipes.ends[stream].data(), O_CLOEXEC) != 0)
            return failure(error_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] == Stdio::Null)
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
        if (modes[stream] == Stdio::Pipe) posix_spawn_file_actions_adddup2(&actions, pipes.child_end(stream), stream);
    }
    // Descriptors that some library opened without O_CLOEXEC stay ours too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The empty mask unblocks every signal in the child, and SIGPIPE goes back to its default
    // action.
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    // We may ignore SIGPIPE; the child must not inherit that.
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> args;
    // The const_cast is needed because posix_spawnp takes char* const[]. The strings stay alive in
    // argv until the call returns.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    Environment environment(options.environment);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, args.data(), environment.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return failure(error_text(spawned));
    // Our ends move into Impl. The child's ends are closed when pipes goes out of scope.
    return Child(std::make_unique<Impl>(program, pid, pipes.take_our_end(0), pipes.take_our_end(1),
                                        pipes.take_our_end(2), options));
}

Status Child::write_stdin(std::string_view bytes) {
    const auto prefix = fmt::format("Failed to write to {}: ", impl_->program);
    if (!impl_->pipes.stdin_open()) return fail(prefix + "standard input is not open", ErrorKind::InvalidInput);
    auto written = impl_->pipes.write(bytes);
    if (!written) return fail(written.error().prefixed(prefix));
    return ok();
}

void Child::close_stdin() { impl_->pipes.close_stdin(); }

Result<std::string> Child::read_stdout(std::optional<std::chrono::milliseconds> timeout) {
    return impl_->read_to_end(true, timeout);
}

Result<std::string> Child::read_stderr(std::optional<std::chrono::milliseconds> timeout) {
    return impl_->read_to_end(false, timeout);
}

Result<ExitStatus> Child::wait(std::optional<std::chrono::milliseconds> timeout) {
    auto& impl = *impl_;
    // Output keeps flowing meanwhile, so a child blocked on a full pipe can end.
    auto ended = impl.pipes.pump(deadline_after(timeout), [&] { return impl.try_reap(); }, impl.pidfd,
                                 impl.pidfd < 0 ? kExitPollMs : -1);
    if (!ended) return fail(ended.error().prefixed(fmt::format("Failed to wait for {}: ", impl.program)));
    if (!*ended) return fail(fmt::format("Timed out waiting for {}", impl.program), ErrorKind::Retryable);
    return *exit_status();
}

Status Child::kill(int signal) {
    // Holding the lock across the check and ::kill keeps try_reap from reaping the pid in between.
    std::lock_guard lock(impl_->reap_mutex);
    // Not yet reaped, so the pid cannot belong to another process.
    if (impl_->status) return ok();
    if (::kill(impl_->pid, signal) != 0)
        return fail(fmt::format("Failed to stop {}: {}", impl_->program, error_text(errno)));
    return ok();
}

std::optional<ExitStatus> Child::exit_status() const {
    std::lock_guard lock(impl_->reap_mutex);
    return impl_->status;
}

Status spawn_detached(const std::vector<std::string>& argv, const SpawnOptions& options) {
    // The Child goes out of scope here: its destructor hands the process to
    // the background reaper.
    VEL_TRY(Child::launch(argv, options, true));
    return ok();
}

}  // namespace velmaris::core
