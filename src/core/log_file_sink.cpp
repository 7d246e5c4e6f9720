#include "core/log_file_sink.hpp"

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
    if (fs::exists(dated, ec)) fs::rename(dated, fs::path(dated.string() + ".bak"), ec);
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

void StdoutSink::write(const Record& record) {
    // One write per line, so lines of other writers to standard output never
    // land inside it.
    const auto line = format_line(record) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace velmaris::core::log
