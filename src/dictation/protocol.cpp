/*
 * Builds and reads the dictation service's wire messages. Frames are read through the record
 * reader, the stream address is built from the stored credentials with each credential
 * percent-encoded, and the start frame's JSON drops the optional keys that hold null.
 */
#include "dictation/protocol.hpp"

#include <fmt/format.h>

namespace velmaris::dictation {

core::Result<ServerFrame> read_server_frame(std::string_view text) {
    auto frame = core::record::from_text<ServerFrame>(text);
    if (frame) return frame;
    // The array form may leave later fields out; they count as missing.
    auto parsed = core::parse_json_with_positions(text);
    if (!parsed || !(*parsed)->value().is_array()) return frame;
    auto padded = (*parsed)->value();
    // An empty array, or one of six or more elements, failed on its own merits, so the first error
    // is returned; a shorter one is padded to the record's six fields, e.g. ["partial","hi"] gains
    // four nulls.
    if (padded.empty() || padded.size() >= 6) return frame;
    while (padded.size() < 6) padded.push_back(nullptr);
    return core::record::from_json<ServerFrame>(padded);
}

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Iterating as unsigned char keeps bytes from 0x80 up positive, so a byte such as 0xC3 becomes
    // "%C3".
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) out.push_back(static_cast<char>(c));
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string stream_url(const records::AuthConfig& auth) {
    std::string base = auth.backend_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.starts_with("https://")) base = "wss://" + base.substr(8);
    else if (base.starts_with("http://")) base = "ws://" + base.substr(7);
    return base + "/api/v1/dictation/stream?x-api-key=" + percent_encode(auth.api_key) +
           "&authorization=Bearer%20" + percent_encode(auth.jwt);
}

// The wire leaves absent keys out, where the record's own writer puts null.
std::string start_frame_text(const records::DictationStartFrame& frame) {
    core::Json out = core::record::to_json(frame);
    for (const char* key : {"app_bundle_id", "app_name", "context_text", "context_kind"})
        if (out.contains(key) && out[key].is_null()) out.erase(key);
    return core::to_compact_text(out);
}

}  // namespace velmaris::dictation
