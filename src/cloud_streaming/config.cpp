/*
 * Builds the address a streaming session connects to. Each value taken from the config is
 * percent-encoded and appended to the configured url, together with the fixed target rate and
 * speaker labels.
 */
#include "cloud_streaming/config.hpp"

#include <fmt/format.h>

namespace velmaris::cloud_streaming {

std::string encode_query_value(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The upper nibble comes first, then the lower one: a space (0x20) becomes "%20" and
            // "/" (0x2F) becomes "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string stream_address(const CloudStreamingConfig& config) {
    // A url that already carries a query gets the parameters after "&" rather than starting a
    // second "?".
    const char* separator = config.url.find('?') != std::string::npos ? "&" : "?";
    return fmt::format("{}{}x-api-key={}&authorization=Bearer%20{}&sample_rate={}&language={}&speaker_labels=true",
                       config.url, separator, encode_query_value(config.api_key), encode_query_value(config.jwt),
                       kTargetSampleRate, encode_query_value(config.language));
}

}  // namespace velmaris::cloud_streaming
