/*
 * Turns free text into keys for comparison, working one code point at a time through core::unicode
 * and copying each kept code point's original bytes. Catalog text is trimmed and lowered, and its
 * punctuation is turned into blanks. School names start from that key and then lose their leading
 * prefixes. Course codes keep only letters and digits, in upper case.
 */
#include "database/repositories/normalize.hpp"

#include <array>

#include "core/unicode.hpp"

namespace velmaris::database::repositories {
namespace {

// In the order they are tried. The Italian forms are the unaccented
// spellings only.
constexpr std::array<std::string_view, 13> kSchoolPrefixes{
    "the ",         "university of ", "universidad de ", "universidad del ", "universidad ",
    "universita di ", "universita degli ", "universita ", "université de ", "université ",
    "universitat ", "universität ",  "college of "};

// Prefix stripping stops once fewer than 4 bytes remain. "the college of arts" loses "the " and
// then "college of ", leaving "arts".
constexpr std::size_t kMinimumBytesForPrefix = 4;

// Splits on runs of white space and joins the pieces with single blanks.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    std::size_t offset = 0;
    bool pending_blank = false;
    while (offset < text.size()) {
        const auto start = offset;
        const auto c = core::unicode::next_code_point(text, offset);
        if (core::unicode::is_white_space(c)) {
            // The flag is set only after some output exists, so leading white space is dropped.
            // Trailing white space never produces a blank, because no later code point writes one.
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        out += text.substr(start, offset - start);
    }
    return out;
}

}  // namespace

std::string normalize_catalog_text(std::string_view text) {
    const auto lowered = core::unicode::to_lower(core::unicode::trim(text));
    std::string kept;
    kept.reserve(lowered.size());
    std::size_t offset = 0;
    while (offset < lowered.size()) {
        const auto start = offset;
        const auto c = core::unicode::next_code_point(lowered, offset);
        // Apostrophes and periods vanish without a blank, so "O'Neil" becomes "oneil" and "U.S.A."
        // becomes "usa". Any other symbol becomes a blank, so "math-101" becomes "math 101".
        if (c == U'\'' || c == U'.') continue;
        if (core::unicode::is_alphanumeric(c) || core::unicode::is_white_space(c))
            kept += std::string_view(lowered).substr(start, offset - start);
        else
            kept += ' ';
    }
    return collapse_white_space(kept);
}

std::string normalize_school_name(std::string_view text) {
    auto key = normalize_catalog_text(text);
    std::string_view rest = key;
    bool removed = true;
    while (removed && rest.size() >= kMinimumBytesForPrefix) {
        removed = false;
        for (const auto prefix : kSchoolPrefixes) {
            // The first prefix in array order wins, and the scan then restarts from the start of
            // the array.
            if (rest.starts_with(prefix)) {
                rest.remove_prefix(prefix.size());
                removed = true;
                break;
            }
        }
    }
    return std::string(core::unicode::trim(rest));
}

std::string normalize_course_code(std::string_view text) {
    std::string kept;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto start = offset;
        // Everything that is not a letter or digit is dropped, blanks and dashes included, so "
        // cs-101 a" becomes "CS101A".
        if (core::unicode::is_alphanumeric(core::unicode::next_code_point(text, offset)))
            kept += text.substr(start, offset - start);
    }
    return core::unicode::to_upper(kept);
}

}  // namespace velmaris::database::repositories
