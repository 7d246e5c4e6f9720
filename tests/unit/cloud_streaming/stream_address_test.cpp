#include <gtest/gtest.h>

#include "cloud_streaming/config.hpp"
#include "core/record.hpp"

namespace velmaris::cloud_streaming {
namespace {

// Fills a config in field order with the meeting id fixed to "meeting-1"; the rate defaults to
// 48000.
CloudStreamingConfig config_with(std::string url, std::string key, std::string jwt, std::string language,
                                 std::uint32_t rate = 48000) {
    return CloudStreamingConfig{std::move(url), std::move(key), std::move(jwt), "meeting-1", std::move(language), rate};
}

// Joins with & when the URL already has a query. The order is key, "Bearer " plus the token,
// sample_rate, language, then speaker_labels. sample_rate is always 16000 whatever the source rate
// (44100 or 0). Empty key and token still appear.
TEST(StreamAddress, ComposesTheQueryInItsFixedOrder) {
    struct Case {
        CloudStreamingConfig config;
        const char* expected;
    };
    const Case cases[] = {
        {config_with("wss://host/stream", "k1", "t1", "en"),
         "wss://host/stream?x-api-key=k1&authorization=Bearer%20t1&sample_rate=16000&language=en&speaker_labels=true"},
        {config_with("wss://host/stream?meeting=1", "k1", "t1", "en"),
         "wss://host/stream?meeting=1&x-api-key=k1&authorization=Bearer%20t1&sample_rate=16000&language=en&speaker_labels=true"},
        {config_with("ws://127.0.0.1:9/s", "", "", "pt_BR", 44100),
         "ws://127.0.0.1:9/s?x-api-key=&authorization=Bearer%20&sample_rate=16000&language=pt_BR&speaker_labels=true"},
        {config_with("wss://h/s", "a+b/c=d", "x.y_z~-", "en-US", 0),
         "wss://h/s?x-api-key=a%2Bb%2Fc%3Dd&authorization=Bearer%20x.y_z~-&sample_rate=16000&language=en-US&speaker_labels=true"},
        {config_with("wss://h/s", "k", "t", "zh Hans"),
         "wss://h/s?x-api-key=k&authorization=Bearer%20t&sample_rate=16000&language=zh%20Hans&speaker_labels=true"},
    };
    for (const auto& c : cases) EXPECT_EQ(stream_address(c.config), c.expected);
}

// Letters, digits and -._~ pass through. Every other byte is percent-encoded with upper-case hex,
// including NUL, which needs the length-two string.
TEST(StreamAddress, EncodesEveryOtherByteWithUpperCaseHex) {
    EXPECT_EQ(encode_query_value("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encode_query_value("a b/c+d=e"), "a%20b%2Fc%2Bd%3De");
    EXPECT_EQ(encode_query_value("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(encode_query_value(std::string("\x00\xff", 2)), "%00%FF");
}

// The unknown "extra" key is ignored. A negative or fractional rate fails mentioning u32, and the
// array form needs exactly six elements.
TEST(CloudStreamingConfigReading, NamesTheFieldAtFault) {
    const char* full = R"({"url":"wss://h","api_key":"k","jwt":"t","meeting_id":"m","language":"en","source_sample_rate":48000,"extra":1})";
    auto read = core::record::from_text<CloudStreamingConfig>(full);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->source_sample_rate, 48000u);

    struct Case {
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"url":"wss://h","api_key":"k","jwt":"t","meeting_id":"m","source_sample_rate":1})", "missing field `language`"},
        {R"({"url":"wss://h","api_key":"k","jwt":"t","meeting_id":"m","language":"en","source_sample_rate":-1})", "u32"},
        {R"({"url":"wss://h","api_key":"k","jwt":"t","meeting_id":"m","language":"en","source_sample_rate":1.5})", "u32"},
        {R"(["wss://h","k","t","m","en"])", "struct CloudStreamingConfig with 6 elements"},
        {R"(["wss://h","k","t","m","en",1,2])", "fewer elements in array"},
        {R"("wss://h")", "struct CloudStreamingConfig"},
    };
    // As the command reads it: from the argument's JSON value.
    for (const auto& c : cases) {
        auto bad = core::record::from_json<CloudStreamingConfig>(core::Json::parse(c.text));
        ASSERT_FALSE(bad) << c.text;
        EXPECT_NE(bad.error().message.find(c.fragment), std::string::npos) << bad.error().message;
    }
}

}  // namespace
}  // namespace velmaris::cloud_streaming
