// The log file: records go to "<folder>/<base>.log". Before each write, when
// the file is not empty and its size plus the record would pass the limit,
// the file is renamed to "<base>_YYYY-MM-DD_HH-MM-SS.log" (UTC time of the
// rotation; an older file of that name first gets ".bak" appended) and a new
// file is started. A file already at or over the limit is rotated at open.
// Rotated files are kept for good.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// Writes each record as one line to standard output.
class StdoutSink final : public Sink {
public:
    void write(const Record& record) override;
};

}  // namespace velmaris::core::log
