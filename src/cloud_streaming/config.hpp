// The stream address of a cloud streaming session: the page's url with the
// service key, the access token, the rate, the language and speaker labels
// in its query.
#pragma once

#include <string>
#include <string_view>

#include "records/command_args.hpp"

namespace velmaris::cloud_streaming {

using records::CloudStreamingConfig;

// The rate of the audio the client sends, whatever the source rate.
inline constexpr unsigned kTargetSampleRate = 16000;

// Percent-encodes every byte except ASCII letters, digits and "-._~",
// with upper-case hexadecimal digits.
std::string encode_query_value(std::string_view value);

// url + "?" or "&" + x-api-key, authorization, sample_rate, language, speaker_labels.
std::string stream_address(const CloudStreamingConfig& config);

}  // namespace velmaris::cloud_streaming
