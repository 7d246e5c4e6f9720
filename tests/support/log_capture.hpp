// Collects every log record written while it lives (from any thread), so a
// test can check what was logged and in which order.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace velmaris::testing {

struct CapturedRecord {
    core::log::Level level;
    std::string target;
    std::string message;
};

class LogCapture {
public:
    // Also lowers the process-wide level to `level` for the capture's life.
    explicit LogCapture(core::log::Level level = core::log::Level::Info);
    ~LogCapture();

    std::vector<CapturedRecord> records() const;
    std::vector<std::string> messages() const;
    // Messages of one target only, in order.
    std::vector<std::string> messages_of(const std::string& target) const;
    bool contains(const std::string& fragment) const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    core::log::Level previous_;
};

}  // namespace velmaris::testing
