// Language helpers of the translation layer: naming the language of a text,
// the target languages it accepts, and the structural check that keeps a
// Markdown translation from losing headings, fences, tags or placeholders.
//
// Thread-safety: all functions are pure apart from the detector slot, which
// is guarded; any thread may call them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris::translation {

// What a detector reports: its own language code (for example "en", "zh",
// "zh-Hant", "uk") and a confidence between 0 and 1.
struct Detection {
    std::string code;
    double confidence = 0;
};

class LanguageDetector {
public:
    virtual ~LanguageDetector() = default;
    // Nothing when it cannot decide (no letters, too little text).
    virtual std::optional<Detection> detect(std::string_view text) const = 0;
};

// The CLD2 detector (the default).
std::shared_ptr<LanguageDetector> cld2_detector();
// Replaces the detector in use; nullptr restores CLD2.
void set_language_detector(std::shared_ptr<LanguageDetector> detector);

// One of "en", "ru", "zh", "es", "pt", "it", "fr", "de", "ja", "ko", or
// nothing (no language, a confidence below 0.5, or another language).
std::optional<std::string> detect_language(std::string_view text);

// The English name of a target code, matched exactly and case-sensitively.
std::optional<std::string_view> language_name(std::string_view code);

// Nothing when the counts agree; otherwise the first difference, e.g.
// "heading lines 3 -> 2".
std::optional<std::string> check_markdown_structure(std::string_view source, std::string_view translated);

std::size_t count_placeholders(std::string_view text);

}  // namespace velmaris::translation
