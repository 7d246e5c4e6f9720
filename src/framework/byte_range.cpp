/*
 * Turns an HTTP Range header into one byte span to send, or into a verdict of whole file or
 * unsatisfiable, and formats the matching Content-Range value.
 */
#include "framework/byte_range.hpp"

#include <charconv>

#include <fmt/format.h>

namespace velmaris::framework {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Digits only (no sign, no spaces inside), and no overflow.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the parse to end at the text's end refuses text such as "12x"; a value too large
    // for 64 bits sets the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t file_size, std::uint64_t max_part) {
    const RangeAnswer whole;
    const RangeAnswer unsatisfiable{RangeKind::Unsatisfiable, {}};
    if (!header) return whole;
    std::string_view spec = trim(*header);
    constexpr std::string_view kUnit = "bytes=";
    if (!spec.starts_with(kUnit)) return whole;
    spec = trim(spec.substr(kUnit.size()));
    // A comma means several ranges, which are answered with the whole file.
    if (spec.find(',') != std::string_view::npos) return whole;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const auto first_text = trim(spec.substr(0, dash));
    const auto last_text = trim(spec.substr(dash + 1));

    ByteRange range;
    if (first_text.empty()) {  // "-n": the last n bytes
        const auto suffix = number(last_text);
        if (!suffix) return whole;
        // A zero suffix or an empty file leaves no byte to send.
        if (*suffix == 0 || file_size == 0) return unsatisfiable;
        // With a 1000-byte file, "-100" gives 900-999 and "-5000" clamps to 0-999.
        range.first = *suffix >= file_size ? 0 : file_size - *suffix;
        range.last = file_size - 1;
    } else {
        const auto first = number(first_text);
        if (!first) return whole;
        std::optional<std::uint64_t> last;
        if (!last_text.empty()) {
            last = number(last_text);
            // A reversed range such as "500-100" counts as malformed, so the whole file is sent
            // rather than an unsatisfiable answer.
            if (!last || *last < *first) return whole;
        }
        // A start at or past the end, such as "1000-" on a 1000-byte file, is unsatisfiable.
        if (*first >= file_size) return unsatisfiable;
        range.first = *first;
        // An open end, or one past the file, clamps to the last byte.
        range.last = last && *last < file_size ? *last : file_size - 1;
    }
    // The part is capped; with the 4 MiB default, "0-" on a 10 MiB file gives 0-4194303.
    if (range.length() > max_part) range.last = range.first + max_part - 1;
    return {RangeKind::Part, range};
}

std::string content_range(const RangeAnswer& answer, std::uint64_t file_size) {
    if (answer.kind == RangeKind::Part)
        return fmt::format("bytes {}-{}/{}", answer.range.first, answer.range.last, file_size);
    // Any answer that is not a Part gets the unsatisfiable form.
    return fmt::format("bytes */{}", file_size);
}

}  // namespace velmaris::framework
