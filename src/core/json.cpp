/*
 * Writes nlohmann JSON values as text with a writer of its own. write_value walks a value
 * recursively and serves both Json and SortedJson, with indent -1 giving compact text and 2 pretty
 * text. append_escaped quotes strings and turns malformed UTF-8 into U+FFFD. append_double prints
 * finite doubles with their shortest round-trip digits in fixed or exponent form, and prints
 * non-finite ones as null.
 */
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

namespace velmaris::core {
namespace {

// format_double's text, appended.
void append_double(std::string& out, double value);

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that need no escape are copied in one step.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto p = static_cast<unsigned char>(text[plain]);
            // Bytes of 0x80 and above end the fast run so that the UTF-8 check below sees them.
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(text.data() + i, plain - i);
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out.push_back(kHex[c >> 4]);
                        out.push_back(kHex[c & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        // Copy one well-formed UTF-8 sequence; anything else becomes U+FFFD so
        // the text stays valid JSON for every reader.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Leads above 0xF4 would encode beyond U+10FFFF. Bytes 0x80 to 0xC1 already have length 0,
        // because they are continuation bytes or overlong two-byte leads.
        if (c > 0xF4) length = 0;
        // A sequence cut off by the end of the text is invalid.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // For three- and four-byte leads the second byte's range must also fit, or the sequence is
        // overlong, a surrogate or out of range.
        if (valid && length >= 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xE0 && c1 < 0xA0) valid = false;       // overlong
            if (c == 0xED && c1 >= 0xA0) valid = false;      // surrogate
            if (c == 0xF0 && c1 < 0x90) valid = false;       // overlong
            if (c == 0xF4 && c1 >= 0x90) valid = false;      // above U+10FFFF
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only the bad byte is replaced and scanning resumes after it. Example: "\xC3("
            // becomes U+FFFD followed by "(".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out.push_back('"');
}

template <class J>
void write_value(std::string& out, const J& value, int indent, int depth) {
    // A negative indent means compact output with no newlines at all.
    const auto newline = [&](int level) {
        if (indent < 0) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(indent * level), ' ');
    };
    switch (value.type()) {
        case nlohmann::detail::value_t::null:
        case nlohmann::detail::value_t::discarded: out += "null"; break;
        case nlohmann::detail::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; break;
        case nlohmann::detail::value_t::number_integer:
            fmt::format_to(std::back_inserter(out), "{}", value.template get<std::int64_t>());
            break;
        case nlohmann::detail::value_t::number_unsigned:
            fmt::format_to(std::back_inserter(out), "{}", value.template get<std::uint64_t>());
            break;
        case nlohmann::detail::value_t::number_float: append_double(out, value.template get<double>()); break;
        case nlohmann::detail::value_t::string:
            append_escaped(out, value.template get_ref<const typename J::string_t&>());
            break;
        case nlohmann::detail::value_t::binary: {
            // Bytes (a file handed to the page) travel as an array of 0-255 values.
            out.push_back('[');
            bool first = true;
            for (const auto byte : value.get_binary()) {
                if (!first) out.push_back(',');
                first = false;
                fmt::format_to(std::back_inserter(out), "{}", static_cast<unsigned>(byte));
            }
            out.push_back(']');
            break;
        }
        case nlohmann::detail::value_t::array: {
            // Empty containers stay on one line even in pretty output.
            if (value.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                newline(depth + 1);
                write_value(out, element, indent, depth + 1);
            }
            newline(depth);
            out.push_back(']');
            break;
        }
        case nlohmann::detail::value_t::object: {
            if (value.empty()) {
                out += "{}";
                break;
            }
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                newline(depth + 1);
                append_escaped(out, it.key());
                // Pretty output adds a space after the colon.
                out += indent < 0 ? ":" : ": ";
                write_value(out, it.value(), indent, depth + 1);
            }
            newline(depth);
            out.push_back('}');
            break;
        }
    }
}

}  // namespace

namespace {

void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    // to_chars without a precision gives the shortest digits that read back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // sci is "[-]d[.ddd]e±XX": split into sign, digits and decimal exponent.
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        pos = 1;
    }
    const auto e = sci.find('e');
    char digit_buffer[32];
    std::size_t count = 0;
    // The digits are collected without the point. Example: "1.2345e+01" gives digits 12345 and
    // exponent 1, so kk = 2.
    for (std::size_t i = pos; i < e; ++i)
        if (sci[i] != '.') digit_buffer[count++] = sci[i];
    const std::string_view digits(digit_buffer, count);
    auto exponent_text = sci.substr(e + 1);
    // from_chars accepts a leading '-' but not '+', so the plus is dropped.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // position of the decimal point after the first digit
    // The value is an integer with at most 16 places. Example: 1e+02 has digits "1" and kk = 3,
    // giving "100.0".
    if (length <= kk && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        // Everything else uses an exponent with no plus sign or padding. Example: 1.5e-07 gives
        // "1.5e-7", and 1e17 gives "1e17".
        fmt::format_to(std::back_inserter(out), "e{}", kk - 1);
    }
}

}  // namespace

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

double widen_float(float value) {
    // Infinities and NaN convert directly, since they have no digits to shorten.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[32];
    // The float's shortest text is read back as a double, so 0.1f becomes 0.1 and not
    // 0.100000001490116.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    std::from_chars(buffer, result.ptr, widened);
    return widened;
}

std::string to_compact_text(const Json& value) {
    std::string out;
    write_value(out, value, -1, 0);
    return out;
}

std::string to_compact_text(const SortedJson& value) {
    std::string out;
    write_value(out, value, -1, 0);
    return out;
}

std::string to_pretty_text(const Json& value) {
    std::string out;
    write_value(out, value, 2, 0);
    return out;
}

std::string to_pretty_text(const SortedJson& value) {
    std::string out;
    write_value(out, value, 2, 0);
    return out;
}

// Quotes text for log lines. Bytes of 0x80 and above pass through unchanged and are not validated
// as UTF-8.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace velmaris::core
