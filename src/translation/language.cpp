/*
 * Wraps CLD2 behind a replaceable, mutex-guarded detector slot and narrows its verdicts to ten
 * reported language codes. It also names the twelve target codes and compares structural counts
 * between a Markdown source and its translation. detect_language reads the slot, drops verdicts
 * below 0.5 confidence, then maps the detector's code through reported_code.
 */
#include "translation/language.hpp"

#include <array>
#include <mutex>
#include <utility>

#include <cld2/public/compact_lang_det.h>
#include <fmt/format.h>

namespace velmaris::translation {
namespace {

class Cld2Detector final : public LanguageDetector {
public:
    std::optional<Detection> detect(std::string_view text) const override {
        if (text.empty()) return std::nullopt;
        CLD2::Language languages[3];
        int percents[3] = {0, 0, 0};
        int text_bytes = 0;
        bool reliable = false;
        // The `true` argument tells CLD2 the buffer is plain text rather than HTML; the three
        // arrays receive its top languages and their percentages.
        const CLD2::Language top = CLD2::DetectLanguageSummary(text.data(), static_cast<int>(text.size()), true,
                                                               languages, percents, &text_bytes, &reliable);
        if (top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE) return std::nullopt;
        // The share of the text in the top language; an unreliable verdict
        // counts half, so a short or mixed text rarely passes the bar.
        double confidence = percents[0] / 100.0;
        if (!reliable) confidence /= 2;
        return Detection{CLD2::LanguageCode(top), confidence};
    }
};

// detector_slot is filled lazily and replaced under detector_mutex. current_detector hands out a
// shared_ptr copy, so a detector swapped out mid-call stays alive until its caller finishes.
std::mutex detector_mutex;
std::shared_ptr<LanguageDetector> detector_slot;

std::shared_ptr<LanguageDetector> current_detector() {
    std::lock_guard lock(detector_mutex);
    // This also covers a slot cleared with nullptr, which brings CLD2 back.
    if (!detector_slot) detector_slot = cld2_detector();
    return detector_slot;
}

// The first ten entries are the codes detection may report, because reported_code scans only
// indexes 0 to 9. The two script-specific Chinese codes are names only, so inserting an entry
// before index 10 changes what detection reports.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kNames{{
    {"en", "English"},
    {"es", "Spanish"},
    {"fr", "French"},
    {"de", "German"},
    {"pt", "Portuguese"},
    {"it", "Italian"},
    {"ru", "Russian"},
    {"zh", "Chinese"},
    {"ja", "Japanese"},
    {"ko", "Korean"},
    {"zh-Hans", "Simplified Chinese"},
    {"zh-Hant", "Traditional Chinese"},
}};

// Detector codes of the ten languages detection reports; both Chinese
// scripts are "zh".
std::optional<std::string> reported_code(std::string_view code) {
    if (code == "zh-Hant" || code == "zh-Hans" || code == "zh-TW" || code == "zh-CN") return "zh";
    // Any other code that is not exactly two bytes, such as a three-letter or region-tagged code,
    // gives nothing.
    if (code.size() != 2) return std::nullopt;
    for (std::size_t i = 0; i < 10; ++i) {
        if (kNames[i].first == code) return std::string(code);
    }
    return std::nullopt;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word_byte(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Counts lines whose first non-blank character is '#'; "  # A\nB\n#C" gives 2.
std::size_t count_heading_lines(std::string_view text) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        std::size_t i = 0;
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i < line.size() && line[i] == '#') ++count;
        if (end == text.size()) break;
        start = end + 1;
    }
    return count;
}

std::size_t count_fences(std::string_view text) {
    std::size_t count = 0;
    // Matches do not overlap, so six backticks in a row count as two fences.
    for (std::size_t at = text.find("```"); at != std::string_view::npos; at = text.find("```", at + 3)) ++count;
    return count;
}

std::size_t count_tags(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        // Opening and closing tags count separately, so "<b>x</b>" gives 2; a '<' before a space
        // or a digit is not counted.
        if (text[i] == '<' && (is_ascii_letter(text[i + 1]) || text[i + 1] == '/')) ++count;
    }
    return count;
}

}  // namespace

std::shared_ptr<LanguageDetector> cld2_detector() { return std::make_shared<Cld2Detector>(); }

void set_language_detector(std::shared_ptr<LanguageDetector> detector) {
    std::lock_guard lock(detector_mutex);
    detector_slot = std::move(detector);
}

std::optional<std::string> detect_language(std::string_view text) {
    const auto found = current_detector()->detect(text);
    // Example: 80% of the text with an unreliable verdict gives 0.4 and so nothing; a confidence
    // of exactly 0.5 passes.
    if (!found || found->confidence < 0.5) return std::nullopt;
    return reported_code(found->code);
}

std::optional<std::string_view> language_name(std::string_view code) {
    // Scans all twelve entries, so "zh-Hans" has a name while "zh-CN" does not.
    for (const auto& [known, name] : kNames) {
        if (known == code) return name;
    }
    return std::nullopt;
}

std::size_t count_placeholders(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') continue;
        const std::size_t close = text.find('}', i + 1);
        // A '{' needs a non-empty run of ASCII word bytes up to the first '}': "{name}" counts,
        // "{}" and "{a b}" do not, and "{{x}}" counts once through its inner brace.
        if (close == std::string_view::npos || close == i + 1) continue;
        bool word = true;
        for (std::size_t j = i + 1; j < close && word; ++j) word = is_word_byte(text[j]);
        if (word) ++count;
    }
    return count;
}

std::optional<std::string> check_markdown_structure(std::string_view source, std::string_view translated) {
    using Counter = std::size_t (*)(std::string_view);
    constexpr std::array<std::pair<std::string_view, Counter>, 4> kCounts{{
        {"heading lines ", count_heading_lines},
        {"code fences ", count_fences},
        {"xml tags ", count_tags},
        {"placeholders ", count_placeholders},
    }};
    // Counts are checked in table order and only the first mismatch is reported; each label ends
    // in a space so it sits before the numbers.
    for (const auto& [label, counter] : kCounts) {
        const std::size_t before = counter(source);
        const std::size_t after = counter(translated);
        if (before != after) return fmt::format("{}{} -> {}", label, before, after);
    }
    return std::nullopt;
}

}  // namespace velmaris::translation
