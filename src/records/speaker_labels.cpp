/*
 * Builds display labels for transcript speakers: the stored JSON map is parsed into SpeakerNames,
 * each identifier is trimmed and looked up in it, and anything unmapped falls back to the fixed
 * rules of default_speaker_label. format_transcript_with_speakers applies this per row to build
 * the labelled transcript text.
 */
#include "records/speaker_labels.hpp"

#include <charconv>
#include <cstdint>

#include "core/json_reader.hpp"
#include "core/unicode.hpp"

namespace velmaris::records {
namespace {

// ASCII only, so a lone non-ASCII letter such as "Ω" skips the letter rule and ends as "Speaker
// Ω".
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

std::optional<SpeakerNames> parse_speaker_names(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    const auto text = core::unicode::trim(*stored);
    if (text.empty()) return std::nullopt;
    auto parsed = core::parse_json(text);
    // An empty object counts as no map, so callers only have to test for presence.
    if (!parsed || !parsed->is_object() || parsed->empty()) return std::nullopt;
    return std::move(*parsed);
}

std::string speaker_display_name(std::string_view speaker_id, const std::optional<SpeakerNames>& names) {
    if (names) {
        const std::string key(core::unicode::trim(speaker_id));
        // Values that are not strings are passed over, as are names that are blank after trimming,
        // and the default label is used instead.
        if (const auto found = names->find(key); found != names->end() && found->is_string()) {
            const auto name = core::unicode::trim(found->get_ref<const std::string&>());
            if (!name.empty()) return std::string(name);
        }
    }
    return default_speaker_label(speaker_id);
}

std::string default_speaker_label(std::string_view speaker_id) {
    const auto id = core::unicode::trim(speaker_id);
    if (id == "SYSTEM_AUDIO") return "System Audio";
    if (id == "SPEAKER_00") return "You";
    if (!id.empty()) {
        std::size_t offset = 0;
        const char32_t first = core::unicode::next_code_point(id, offset);
        // offset reaching the end proves the id is exactly one code point; clearing bit 0x20
        // upper-cases an ASCII letter, so "b" gives "Speaker B" and "B" stays "Speaker B".
        if (offset == id.size() && is_ascii_letter(first))
            return std::string("Speaker ") + static_cast<char>(first & ~0x20u);
    }
    // Scans back over the trailing decimal digits: "SPEAKER_12" keeps "12", "SPEAKER_007" keeps
    // "007", which reads as 7.
    std::size_t digits_begin = id.size();
    while (digits_begin > 0 && id[digits_begin - 1] >= '0' && id[digits_begin - 1] <= '9') --digits_begin;
    if (digits_begin < id.size()) {
        std::uint64_t number = 0;
        const auto* first = id.data() + digits_begin;
        const auto* last = id.data() + id.size();
        // A run of digits too long for 64 bits makes from_chars fail, and such an id keeps its
        // full text in the label.
        if (const auto [end, error] = std::from_chars(first, last, number); error == std::errc() && end == last)
            return "Speaker " + std::to_string(number);
    }
    // An id without trailing digits keeps its trimmed text: "guest" gives "Speaker guest".
    return "Speaker " + std::string(id);
}

std::string format_transcript_with_speakers(const std::vector<TranscriptLine>& rows,
                                            const std::optional<SpeakerNames>& names) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The separator goes before every row but the first, so the text never ends in a newline.
        if (i) out += '\n';
        const auto& row = rows[i];
        // A missing or blank speaker gets no "label: " prefix.
        const auto speaker = row.speaker_id ? core::unicode::trim(*row.speaker_id) : std::string_view();
        if (!speaker.empty()) {
            out += speaker_display_name(speaker, names);
            out += ": ";
        }
        out += row.text;
    }
    return out;
}

}  // namespace velmaris::records
