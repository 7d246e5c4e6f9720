// The log file: records go to "<folder>/<base>.log". Before each write, when
// the file is not empty and its size plus the record would pass the limit,
// the file is renamed to "<base>_YYYY-MM-DD_HH-MM-SS.log" (UTC time of the
// rotation; an older file of that name first moves to the first free name of
// "<name>.bak", "<name>.bak2", ...) and a new
// file is started. A file already at or over the limit is rotated at open.
// Rotated files are kept for good.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "core/log.hpp"
#include "core/result.hpp"

namespace velmaris::core::log {

inline constexpr std::uint64_t kDefaultLogFileLimit = 50'000'000;

class RotatingFileSink final : public Sink {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static Result<std::shared_ptr<RotatingFileSink>> open(std::filesystem::path folder, std::string base_name,
                                                          std::uint64_t limit = kDefaultLogFileLimit,
                                                          Clock clock = nullptr);
    ~RotatingFileSink() override;

    void write(const Record& record) override;

    // Writes a whole line (a line end is added) with the rotation rules.
    void write_line(std::string_view line);

    std::filesystem::path current_path() const { return folder_ / (base_ + ".log"); }

private:
    RotatingFileSink(std::filesystem::path folder, std::string base, std::uint64_t limit, Clock clock);
    bool open_current();
    void rotate();

    std::filesystem::path folder_;
    std::string base_;
    std::uint64_t limit_;
    Clock clock_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Writes each record as one line to standard output (or `fd`). A pipe or
// socket is written without blocking: when its reader stalls, lines are
// dropped (and their count written once it reads again) instead of stopping
// the thread that logs.
class StdoutSink final : public Sink {
public:
    explicit StdoutSink(int fd = 1);
    ~StdoutSink() override;
    StdoutSink(const StdoutSink&) = delete;
    StdoutSink& operator=(const StdoutSink&) = delete;

    void write(const Record& record) override;

private:
    bool write_now(std::string_view bytes);

    int fd_;
    int own_fd_ = -1;
    bool socket_ = false;
    std::mutex mutex_;
    std::uint64_t dropped_ = 0;
};

}  // namespace velmaris::core::log
