/*
 * Reads the whole log file into memory and returns only its last bytes as UTF-8 text, so a caller
 * gets a bounded tail whatever the file size. Read and open failures are reported with the OS
 * error text and number.
 */
#include "system/log_reading.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace velmaris::system {

std::string decode_tail(std::string_view bytes, std::uint64_t max_bytes) {
    // A max_bytes of 0 gives an empty tail. For example, 10 bytes with a max of 4 start at offset
    // 6.
    const std::size_t start = bytes.size() >= max_bytes ? bytes.size() - static_cast<std::size_t>(max_bytes) : 0;
    const auto tail = bytes.substr(start);
    std::string text;
    text.reserve(tail.size());
    // The loop relies on next_code_point moving offset past each sequence it decodes.
    for (std::size_t offset = 0; offset < tail.size();) core::unicode::append_utf8(text, core::unicode::next_code_point(tail, offset));
    return text;
}

core::Result<std::string> read_recent_logs(const core::Paths& paths, std::optional<std::uint64_t> max_bytes) {
    auto folder = paths.app_log_dir();
    if (!folder) return core::fail("Could not resolve log dir: " + folder.error().message);
    const auto path = *folder / kLogFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is captured at once so the message reports this open's failure, not that of a
        // later call.
        const int code = errno;
        return core::fail(fmt::format("Could not read log file {}: {} (os error {})", path.string(),
                                      std::strerror(code), code));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        const int code = errno;
        return core::fail(fmt::format("Could not read log file {}: {} (os error {})", path.string(),
                                      std::strerror(code), code));
    }
    return decode_tail(bytes, max_bytes.value_or(kDefaultLogTailBytes));
}

}  // namespace velmaris::system
