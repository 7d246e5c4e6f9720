#include "core/log_file_sink.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace velmaris::core::log {
namespace fs = std::filesystem;

Result<std::shared_ptr<RotatingFileSink>> RotatingFileSink::open(fs::path folder, std::string base_name,
                                                                 std::uint64_t limit, Clock clock) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Failed to create log folder {}: {}", folder.string(), ec.message()));
    if (!clock) clock = [] { return std::chrono::system_clock::now(); };
    std::shared_ptr<RotatingFileSink> sink(
        new RotatingFileSink(std::move(folder), std::move(base_name), limit, std::move(clock)));
    if (!sink->open_current())
        return fail(fmt::format("Failed to open log file {}", sink->current_path().string()));
    if (sink->size_ >= sink->limit_) sink->rotate();
    return sink;
}

RotatingFileSink::RotatingFileSink(fs::path folder, std::string base, std::uint64_t limit, Clock clock)
    : folder_(std::move(folder)), base_(std::move(base)), limit_(limit), clock_(std::move(clock)) {}

RotatingFileSink::~RotatingFileSink() {
    if (file_) std::fclose(file_);
}

bool RotatingFileSink::open_current() {
    file_ = std::fopen(current_path().c_str(), "ab");
    if (!file_) return false;
    std::error_code ec;
    const auto size = fs::file_size(current_path(), ec);
    size_ = ec ? 0 : size;
    return true;
}

void RotatingFileSink::rotate() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock_());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto dated = folder_ / fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", base_, utc.tm_year + 1900,
                                             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::error_code ec;
    // An earlier rotation in the same second keeps its file: it moves to the
    // first free name of ".bak", ".bak2", ".bak3", ...
    if (fs::exists(dated, ec)) {
        fs::path aside = dated.string() + ".bak";
        for (int n = 2; fs::exists(aside, ec); ++n) aside = fmt::format("{}.bak{}", dated.string(), n);
        fs::rename(dated, aside, ec);
    }
    fs::rename(current_path(), dated, ec);
    open_current();
}

void RotatingFileSink::write_line(std::string_view line) {
    const std::uint64_t bytes = line.size() + 1;
    if (size_ > 0 && size_ + bytes > limit_) rotate();
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    size_ += bytes;
}

void RotatingFileSink::write(const Record& record) { write_line(format_line(record)); }

StdoutSink::StdoutSink(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    if (S_ISFIFO(info.st_mode)) {
        // A file description of our own on the same pipe, so that making it
        // non-blocking leaves the shared one (and its other writers) alone.
        own_fd_ = ::open(fmt::format("/proc/self/fd/{}", fd).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (own_fd_ >= 0) fd_ = own_fd_;
    } else if (S_ISSOCK(info.st_mode)) {
        socket_ = true;
    }
}

StdoutSink::~StdoutSink() {
    if (own_fd_ >= 0) ::close(own_fd_);
}

bool StdoutSink::write_now(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                     : ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void StdoutSink::write(const Record& record) {
    // One write per line, so lines of other writers to standard output never
    // land inside it. A pipe or socket that nobody reads must never stall the
    // writer: lines that do not fit are dropped and counted.
    const auto line = format_line(record) + '\n';
    std::lock_guard lock(mutex_);
    if (dropped_ > 0) {
        const auto note = fmt::format("[{} log lines dropped: standard output was not read]\n", dropped_);
        if (!write_now(note)) {
            ++dropped_;
            return;
        }
        dropped_ = 0;
    }
    if (!write_now(line)) ++dropped_;
}

}  // namespace velmaris::core::log
