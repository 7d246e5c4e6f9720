/*
 * Tests of process spawning: spawn_detached, and Child, which starts a program with chosen
 * standard streams, environment and working folder, and then lets the caller write stdin, read
 * output with a time limit, wait, kill and read the exit status. Helper functions poll a condition
 * until a deadline and count this process's unreaped children through /proc, so tests can check
 * that every child gets reaped. FakeOpener puts a script named xdg-open first on PATH for one test
 * and restores PATH afterwards. Error messages are compared word for word.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/process.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::core {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmaris::testing::read_file;
using velmaris::testing::TempDir;
using velmaris::testing::write_file;

// Only an upper bound: passing tests finish long before it.
constexpr auto kPatience = 10s;

// Waits until `condition` holds, for a generous while.
template <class F>
bool eventually(F condition) {
    // Checks the condition every 5 ms and gives up, returning false, once the deadline has passed.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Children of this test process that ended but were never reaped.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": comm may hold blanks, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // After the ')', the fields are the state letter and then the parent's process id.
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
            state == 'Z')
            ++zombies;
    }
    return zombies;
}

// Only the requested streams become pipes; the others keep the defaults from SpawnOptions.
SpawnOptions piped(bool in, bool out, bool err) {
    SpawnOptions options;
    if (in) options.stdin_mode = Stdio::Pipe;
    if (out) options.stdout_mode = Stdio::Pipe;
    if (err) options.stderr_mode = Stdio::Pipe;
    return options;
}

// A fake xdg-open first on PATH that records its arguments, NUL-separated.
class FakeOpener : public ::testing::Test {
protected:
    // The script writes to a .tmp file and then renames it, so the record file only appears once
    // it is complete, and the polling test never reads half of it.
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        const auto script = write_file(dir / "bin" / "xdg-open",
                                       "#!/bin/sh\n"
                                       "printf '%s\\0' \"$@\" > '" + record.string() + ".tmp'\n"
                                       "mv '" + record.string() + ".tmp' '" + record.string() + "'\n");
        // owner_all includes the execute bit, so the script can be run through PATH.
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", ((dir / "bin").string() + ":" + saved_path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

    // printf puts a NUL after every argument, so splitting on NUL keeps empty arguments and leaves
    // no unterminated last piece.
    std::vector<std::string> recorded() {
        std::vector<std::string> args;
        const std::string bytes = read_file(record);
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(bytes.substr(start, end - start));
        return args;
    }

    TempDir dir;
    fs::path record = dir / "args";

private:
    std::string saved_path_;
};

// Quotes, a semicolon, backticks, $, an empty string and double blanks all come back unchanged,
// which shows they reach the program as separate argv entries with no shell parsing them. The "$@"
// in the script leaves out argv[0].
TEST_F(FakeOpener, DetachedChildGetsExactArgumentsAndIsReaped) {
    const std::vector<std::string> argv = {
        "xdg-open", "/home/ada/My Recordings/it's \"done\"; rm -rf ~", "$HOME `id` | cat", "", "two  blanks"};
    ASSERT_TRUE(spawn_detached(argv).has_value());
    ASSERT_TRUE(eventually([&] { return fs::exists(record); }));
    EXPECT_EQ(recorded(), std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}

// The Child is destroyed while sleep is still running; afterwards no zombie may be left behind.
TEST(Child, DestroyedWhileRunningLeavesNoZombie) {
    {
        auto child = Child::start({"sh", "-c", "sleep 0.1"});
        ASSERT_TRUE(child.has_value()) << child.error().message;
    }
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}

TEST(Child, StdinRoundTripThroughCat) {
    // Larger than a pipe buffer both ways: feeding must not stall on unread output.
    std::string data;
    // Grows the text until it holds at least 1 << 20 = 1,048,576 bytes.
    for (int i = 0; data.size() < (1 << 20); ++i) data += "line " + std::to_string(i) + "\n";
    auto child = Child::start({"cat"}, piped(true, true, false));
    ASSERT_TRUE(child.has_value()) << child.error().message;
    ASSERT_TRUE(child->write_stdin(data).has_value());
    child->close_stdin();
    // Closing a second time must be harmless; cat only exits after it sees end of input.
    child->close_stdin();
    auto out = child->read_stdout(kPatience);
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(out->size(), data.size());
    // A plain comparison keeps a mismatch from printing two one-megabyte strings.
    EXPECT_TRUE(*out == data);
    auto status = child->wait(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success());
}

TEST(Child, ExitCodeOutputsEnvironmentAndWorkingFolder) {
    TempDir cwd;
    auto options = piped(false, true, true);
    // The probe value has a blank in it to show the value arrives in one piece.
    options.environment = {{"VELMARIS_PROBE", "a b"}};
    options.working_dir = cwd.path();
    auto child = Child::start(
        {"sh", "-c", "printf '%s|%s' \"$VELMARIS_PROBE\" \"$(pwd)\"; echo oops >&2; exit 3"}, options);
    ASSERT_TRUE(child.has_value()) << child.error().message;
    // The expected folder is the canonical form of the temp folder.
    EXPECT_EQ(child->read_stdout(kPatience), "a b|" + fs::canonical(cwd.path()).string());
    EXPECT_EQ(child->read_stderr(kPatience), "oops\n");
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{.code = 3, .signal = 0}));
    EXPECT_EQ(status->describe(), "exit code 3");
    // Once wait has returned, exit_status reports the same status again.
    EXPECT_EQ(child->exit_status(), status);
}

// The stray descriptor would show up in the shell's own listing ($$) if it were inherited; with
// all three streams piped, only 0, 1 and 2 may appear.
TEST(Child, OnlyTheStandardStreamsReachTheChild) {
    // Opened without O_CLOEXEC, as a careless library might.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    auto child = Child::start({"sh", "-c", "ls /proc/$$/fd"}, piped(true, true, true));
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->read_stdout(kPatience), "0\n1\n2\n");
    ::close(stray);
}

// A Null stdin gives cat end of input at once, so it prints nothing and exits with success.
TEST(Child, NullStdinReadsAsEmpty) {
    SpawnOptions options = piped(false, true, false);
    options.stdin_mode = Stdio::Null;
    auto child = Child::start({"cat"}, options);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->read_stdout(kPatience), "");
    EXPECT_TRUE(child->wait(kPatience)->success());
}

// A wait that times out returns a Retryable error, records no status and leaves the child running,
// so a later wait can still succeed.
TEST(Child, TimeOutThenKill) {
    auto child = Child::start({"sleep", "30"});
    ASSERT_TRUE(child.has_value());
    auto early = child->wait(100ms);
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error().message, "Timed out waiting for sleep");
    EXPECT_EQ(early.error().kind, ErrorKind::Retryable);
    EXPECT_FALSE(child->exit_status().has_value());

    // A watchdog on another thread stops it while the owner waits.
    std::thread watchdog([&] {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(child->kill(SIGTERM).has_value());
    });
    auto status = child->wait(kPatience);
    watchdog.join();
    ASSERT_TRUE(status.has_value()) << status.error().message;
    // A death by signal is reported with code -1 and the signal number.
    EXPECT_EQ(*status, (ExitStatus{.code = -1, .signal = SIGTERM}));
    EXPECT_EQ(status->describe(), "signal 15");
    EXPECT_TRUE(child->kill().has_value());  // already reaped: nothing to do
}

// After `true` has exited, the write must fail with EPIPE turned into an error, rather than a
// SIGPIPE ending the test process.
TEST(Child, WritingToAnEndedChildIsAnErrorNotASignal) {
    auto child = Child::start({"true"}, piped(true, false, false));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->wait(kPatience).has_value());
    auto written = child->write_stdin(std::string(1 << 20, 'x'));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "Failed to write to true: Broken pipe");
}

// Errors at start name the program and the cause: the errno text for a missing program, the empty
// argv case, and an argument holding a NUL, which a C string cannot carry.
TEST(Child, StartFailuresAreReadable) {
    struct Case {
        std::vector<std::string> argv;
        const char* message;
    };
    for (const auto& c : {
             Case{{"velmaris-no-such-program", "x"}, "Failed to start velmaris-no-such-program: No such file or directory"},
             Case{{}, "Failed to start process: no program given"},
             Case{{"echo", std::string("a\0b", 3)}, "Failed to start echo: argument holds a NUL byte"},
         }) {
        auto child = Child::start(c.argv);
        ASSERT_FALSE(child.has_value());
        EXPECT_EQ(child.error().message, c.message);
    }
    EXPECT_EQ(spawn_detached({"velmaris-no-such-program"}).error().message,
              "Failed to start velmaris-no-such-program: No such file or directory");
}

// Streams that were not piped are refused with a message instead of being read or written.
TEST(Child, ReadingAStreamThatIsNoPipeIsRefused) {
    auto child = Child::start({"true"}, piped(false, false, false));
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->read_stdout().error().message, "Failed to read from true: standard output is not a pipe");
    EXPECT_EQ(child->write_stdin("x").error().message, "Failed to write to true: standard input is not open");
    EXPECT_TRUE(child->wait(kPatience).has_value());
}

}  // namespace
}  // namespace velmaris::core
