/*
 * Implements the shared helpers: folder-tag slugs built one code point at a time over the
 * Unicode-lowered name, a folder check before the path is handed to the desktop opener, byte
 * packing of the resampled PCM stream, cutting of that stream into fixed frames, and the
 * elapsed-time text, keyword test and default answer language. None of the functions keep state
 * between calls; split_pcm_frames carries its leftover bytes only in the caller-owned pending
 * buffer, which has to be passed back on every call so frames stay contiguous across chunks.
 */
#include "records/shared_helpers.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "framework/xdg_opener.hpp"
#include "core/unicode.hpp"

namespace velmaris::records {

// Separators are only remembered; the hyphen is written just before the next kept character, so
// trailing separators never produce one, and pending_hyphen is set only once slug has content, so
// leading ones vanish. Example: "  A--b " lowers to "  a--b ", the spaces before "a" are dropped,
// "--" becomes one "-", the last space adds nothing, giving "a-b".
std::string slugify_folder_tag(std::string_view name) {
    const std::string lowered = core::unicode::to_lower(name);
    std::string slug;
    bool pending_hyphen = false;
    for (std::size_t offset = 0; offset < lowered.size();) {
        // next_code_point advances offset past the character, so begin..offset is that character's
        // whole UTF-8 encoding and the kept bytes are copied unchanged.
        const std::size_t begin = offset;
        const char32_t c = core::unicode::next_code_point(lowered, offset);
        if (!core::unicode::is_alphanumeric(c)) {
            pending_hyphen = !slug.empty();
            continue;
        }
        if (pending_hyphen) slug += '-';
        pending_hyphen = false;
        slug.append(lowered, begin, offset - begin);
    }
    return slug;
}

core::Status open_in_explorer(std::string_view folder) {
    std::error_code ec;
    // The error_code overload of is_directory reports a failing check, such as a permission error,
    // as not a folder instead of throwing; an empty path is refused before the file system is
    // touched.
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::path(folder), ec))
        return core::fail(fmt::format("Failed to open folder: {} is not an existing folder", folder));
    framework::XdgOpener opener;
    // The opener's own error text is kept behind the common prefix.
    if (auto opened = opener.open_path(std::filesystem::path(folder)); !opened)
        return core::fail(opened.error().prefixed("Failed to open folder: "));
    return core::ok();
}

std::vector<std::uint8_t> resample_to_pcm16(std::span<const float> samples, std::uint32_t source_rate,
                                            std::uint32_t target_rate) {
    std::vector<std::uint8_t> bytes;
    // Two bytes per output sample, using the same round(n·T/S) count the resampler emits: 480
    // samples at 48000 Hz to 16000 Hz give 160 samples, 320 bytes. Nothing is reserved for a zero
    // source rate, where nothing is emitted.
    if (source_rate != 0)
        bytes.reserve(2 * static_cast<std::size_t>(std::round(static_cast<double>(samples.size()) * target_rate /
                                                              static_cast<double>(source_rate))));
    for_each_pcm16_sample(samples, source_rate, target_rate, [&](std::int16_t value) {
        // The cast to uint16 keeps the two's-complement bits and the low byte goes first: -1
        // becomes 0xFF 0xFF, 256 becomes 0x00 0x01.
        const auto bits = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    });
    return bytes;
}

std::vector<std::vector<std::uint8_t>> split_pcm_frames(std::vector<std::uint8_t>& pending,
                                                        std::span<const std::uint8_t> incoming) {
    pending.insert(pending.end(), incoming.begin(), incoming.end());
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t taken = 0;
    // The test uses the bytes left after taken, so the copy never reaches past the end: 1000
    // pending plus 6000 incoming are 7000 bytes, giving two frames of 3200 and leaving 600
    // pending.
    while (pending.size() - taken >= kPcmFrameBytes) {
        const auto first = pending.begin() + static_cast<std::ptrdiff_t>(taken);
        frames.emplace_back(first, first + static_cast<std::ptrdiff_t>(kPcmFrameBytes));
        taken += kPcmFrameBytes;
    }
    // The consumed prefix is erased once after the loop, so the remainder moves to the front a
    // single time rather than once per frame.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
    return frames;
}

std::string format_elapsed(std::uint64_t start_seconds) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return format_elapsed(start_seconds, now);
}

std::string format_elapsed(std::uint64_t start_seconds, std::int64_t now_seconds) {
    // A clock reading before the epoch cannot be compared with an unsigned start, so it gives
    // "just now".
    if (now_seconds < 0) return "just now";
    const auto now = static_cast<std::uint64_t>(now_seconds);
    // Clamping at zero stops the unsigned subtraction from wrapping; whole units are truncated:
    // 7300 s gives "2h ago", 125 s gives "2m ago", 59 s gives "just now".
    const std::uint64_t elapsed = now > start_seconds ? now - start_seconds : 0;
    if (elapsed >= 3600) return fmt::format("{}h ago", elapsed / 3600);
    if (elapsed >= 60) return fmt::format("{}m ago", elapsed / 60);
    return "just now";
}

bool starts_with_any_keyword(std::string_view text, std::span<const std::string> keywords) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const std::string& keyword) { return text.starts_with(keyword); });
}

std::string answer_language_or_default(const std::optional<std::string>& language) {
    return language ? *language : "en";
}

}  // namespace velmaris::records
