// A scripted device layer for tests: endpoints, defaults, configurations and
// failures are set up front; streams are driven by the test, which pushes
// buffers and errors into them on its own thread.
#pragma once

#include <map>
#include <span>
#include <mutex>
#include <vector>

#include "audio/devices/platform/audio_backend.hpp"

namespace velmaris::audio {

struct FakeEndpoint {
    Endpoint endpoint;
    std::optional<DeviceStreamConfig> default_config;  // none: the default configuration fails
    std::optional<std::vector<SupportedConfigRange>> ranges = std::vector<SupportedConfigRange>{};  // none: fails
};

class FakeStream;

class FakeBackend : public AudioBackend {
public:
    // An endpoint with a float stereo 48 kHz default and no ranges.
    static FakeEndpoint endpoint(std::string id, std::optional<std::string> name, DataFlow flow);

    void add(FakeEndpoint endpoint);
    void remove(const std::string& id);
    void set_default(DataFlow flow, std::optional<std::string> id);
    // Listings fail with this text while set (none: they succeed again).
    void fail_listing(std::optional<std::string> error);
    // Building (or starting) a stream on this endpoint fails with the text.
    void fail_build(const std::string& id, std::string error);
    void fail_play(const std::string& id, std::string error);

    // The streams built so far, live or stopped.
    std::vector<std::shared_ptr<FakeStream>> streams() const;
    std::shared_ptr<FakeStream> last_stream() const;
    int listings() const;

    std::string_view name() const override { return "Fake"; }
    core::Result<std::vector<Endpoint>> list_endpoints() override;
    std::optional<Endpoint> default_endpoint(DataFlow flow) override;
    core::Result<DeviceStreamConfig> default_config(const Endpoint& endpoint) override;
    core::Result<std::vector<SupportedConfigRange>> supported_configs(const Endpoint& endpoint) override;
    core::Result<std::unique_ptr<InputStream>> build_input_stream(const Endpoint& endpoint,
                                                                  const DeviceStreamConfig& config,
                                                                  StreamCallbacks callbacks) override;

private:
    const FakeEndpoint* find(const std::string& id) const;

    mutable std::mutex mutex_;
    std::vector<FakeEndpoint> endpoints_;
    std::map<DataFlow, std::string> defaults_;
    std::optional<std::string> listing_error_;
    std::map<std::string, std::string> build_errors_;
    std::map<std::string, std::string> play_errors_;
    std::vector<std::shared_ptr<FakeStream>> streams_;
    int listings_ = 0;
};

// The test's side of a built stream.
class FakeStream {
public:
    FakeStream(Endpoint endpoint, DeviceStreamConfig config, StreamCallbacks callbacks);

    const Endpoint& endpoint() const { return endpoint_; }
    const DeviceStreamConfig& config() const { return config_; }
    bool playing() const;
    bool stopped() const;

    // Runs the data callback when the stream plays; false otherwise.
    bool deliver(const RawBuffer& buffer);
    bool deliver(std::span<const float> samples);
    void raise_error(std::string_view error);

private:
    friend class FakeInputStream;
    Endpoint endpoint_;
    DeviceStreamConfig config_;
    StreamCallbacks callbacks_;
    mutable std::mutex mutex_;
    bool playing_ = false;
    bool stopped_ = false;
};

}  // namespace velmaris::audio
