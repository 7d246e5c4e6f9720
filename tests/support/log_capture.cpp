/*
 * Captures log records into a sink registered with the process-wide logger for the object's life,
 * and restores the previous maximum level afterwards. Every query copies the list under the sink's
 * lock and then filters that copy.
 */
#include "support/log_capture.hpp"

namespace velmaris::testing {

class LogCapture::Sink final : public core::log::Sink {
public:
    void write(const core::log::Record& record) override {
        std::lock_guard lock(mutex);
        // Target and message are copied into owned strings, so the stored record does not depend
        // on the record passed in.
        records.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    mutable std::mutex mutex;
    std::vector<CapturedRecord> records;
};

// previous_ is read before the level changes, so the destructor can put it back.
LogCapture::LogCapture(core::log::Level level) : sink_(std::make_shared<Sink>()), previous_(core::log::max_level()) {
    core::log::set_max_level(level);
    core::log::add_sink(sink_);
}

LogCapture::~LogCapture() {
    // The sink is removed before the level is restored, the reverse of the constructor's order.
    core::log::remove_sink(sink_);
    core::log::set_max_level(previous_);
}

std::vector<CapturedRecord> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (const auto& r : records()) out.push_back(r.message);
    return out;
}

std::vector<std::string> LogCapture::messages_of(const std::string& target) const {
    std::vector<std::string> out;
    for (const auto& r : records())
        if (r.target == target) out.push_back(r.message);
    return out;
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const auto& r : records())
        if (r.message.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace velmaris::testing
