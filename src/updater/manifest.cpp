/*
 * Parses and compares semantic-version strings and reads the update manifest. parse_version
 * accepts an optional leading 'v', drops build metadata after '+', requires three dot-separated
 * numbers without leading zeros, and splits an optional pre-release part after '-' into non-empty
 * identifiers. compare_versions orders by major, minor and patch, then by pre-release identifiers;
 * a string that does not parse gives no answer. parse_manifest requires a JSON object with a valid
 * version and, under platforms, an entry for kPlatformKey holding url and signature strings.
 */
#include "updater/manifest.hpp"

#include <charconv>
#include <vector>

#include "core/json_reader.hpp"

namespace velmaris::updater {
namespace {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string_view> pre;
};

bool numeric(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

std::optional<std::uint64_t> number(std::string_view s) {
    // "0" is accepted but "01" is not; from_chars fails past the uint64 range, as with
    // "18446744073709551616".
    if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc()) return std::nullopt;
    return value;
}

// Always yields at least one part and keeps empty ones: "1..2" gives "1", "", "2"; "" gives a
// single empty part.
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = s.find(by);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Without a '+' the find yields npos and the whole text is kept.
    text = text.substr(0, text.find('+'));
    const auto dash = text.find('-');
    const auto core_part = text.substr(0, dash);
    const auto numbers = split(core_part, '.');
    if (numbers.size() != 3) return std::nullopt;
    Version v;
    auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major, v.minor = *minor, v.patch = *patch;
    if (dash != std::string_view::npos) {
        // An empty identifier, as in "1.0.0-" or "1.0.0-a..b", rejects the whole version.
        v.pre = split(text.substr(dash + 1), '.');
        for (auto part : v.pre)
            if (part.empty()) return std::nullopt;
    }
    return v;
}

int compare_identifier(std::string_view a, std::string_view b) {
    const bool na = numeric(a), nb = numeric(b);
    if (na && nb) {
        // Digit strings compare by length first, so "9" ranks below "10" without converting and
        // without overflow on long ones.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
    if (na != nb) return na ? -1 : 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

const core::Json* text_member(const core::Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    const auto va = parse_version(a), vb = parse_version(b);
    if (!va || !vb) return std::nullopt;
    for (auto [x, y] : {std::pair{va->major, vb->major}, {va->minor, vb->minor}, {va->patch, vb->patch}})
        if (x != y) return x < y ? -1 : 1;
    // A version without a pre-release ranks above one with it: "1.0.0" against "1.0.0-rc.1" gives
    // 1.
    if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() == vb->pre.empty() ? 0 : va->pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < std::min(va->pre.size(), vb->pre.size()); ++i)
        if (const int c = compare_identifier(va->pre[i], vb->pre[i]); c != 0) return c;
    // With all shared identifiers equal the longer list wins: "1.0.0-a" ranks below "1.0.0-a.1".
    return va->pre.size() == vb->pre.size() ? 0 : va->pre.size() < vb->pre.size() ? -1 : 1;
}

core::Result<ManifestOffer> parse_manifest(std::string_view text) {
    auto document = core::parse_json(text);
    if (!document) return core::fail("the update manifest is not valid JSON: " + document.error().message);
    if (!document->is_object()) return core::fail("the update manifest is not a JSON object");
    const auto* version = text_member(*document, "version");
    // The version must be a JSON string that parse_version accepts; a number or an invalid string
    // fails.
    if (!version || !parse_version(version->get<std::string>()))
        return core::fail("the update manifest has no valid version");
    const auto platforms = document->find("platforms");
    if (platforms == document->end() || !platforms->is_object())
        return core::fail("the update manifest has no platforms");
    const auto platform = platforms->find(std::string(kPlatformKey));
    if (platform == platforms->end() || !platform->is_object())
        return core::fail("the update manifest has no package for linux-x86_64");
    const auto* url = text_member(*platform, "url");
    const auto* signature = text_member(*platform, "signature");
    if (!url || !signature) return core::fail("the update manifest's linux-x86_64 entry lacks its url or signature");
    ManifestOffer offer;
    offer.version = version->get<std::string>();
    // Only the leading 'v' is dropped; pre-release and build parts stay in the offered version.
    if (offer.version.starts_with('v')) offer.version.erase(0, 1);
    offer.url = url->get<std::string>();
    offer.signature = signature->get<std::string>();
    // Notes are optional, and a notes member that is not a string is ignored.
    if (const auto* notes = text_member(*document, "notes")) offer.notes = notes->get<std::string>();
    return offer;
}

}  // namespace velmaris::updater
