/*
 * Answers the AudioBackend queries from endpoints, defaults and failure tables that the test
 * scripts under one mutex. Each successful build creates a FakeStream, shared by the backend's
 * stream list and the FakeInputStream returned to the caller. play() on that FakeInputStream marks
 * the stream playing, and destroying it marks the stream stopped. The test then pushes buffers
 * through the FakeStream, which reach on_data only while it plays. Failures must be scripted
 * before the call they target.
 */
#include "audio/devices/platform/fake_backend.hpp"

#include <algorithm>

namespace velmaris::audio {

class FakeInputStream : public InputStream {
public:
    explicit FakeInputStream(std::shared_ptr<FakeStream> stream, std::optional<std::string> play_error)
        : stream_(std::move(stream)), play_error_(std::move(play_error)) {}
    // Taking the stream's lock waits for any deliver() still inside the data callback, so once
    // this destructor returns no further data callback runs.
    ~FakeInputStream() override {
        std::lock_guard lock(stream_->mutex_);
        stream_->playing_ = false;
        stream_->stopped_ = true;
    }
    core::Status play() override {
        // The scripted failure leaves playing_ false, so later deliveries keep returning false.
        if (play_error_) return core::fail(*play_error_);
        std::lock_guard lock(stream_->mutex_);
        stream_->playing_ = true;
        return core::ok();
    }

private:
    std::shared_ptr<FakeStream> stream_;
    std::optional<std::string> play_error_;
};

FakeEndpoint FakeBackend::endpoint(std::string id, std::optional<std::string> name, DataFlow flow) {
    // ranges is an empty vector, so supported_configs succeeds with no ranges rather than failing.
    return FakeEndpoint{Endpoint{std::move(id), std::move(name), flow},
                        DeviceStreamConfig{48000, 2, SampleFormat::F32, std::nullopt},
                        std::vector<SupportedConfigRange>{}};
}

void FakeBackend::add(FakeEndpoint endpoint) {
    std::lock_guard lock(mutex_);
    endpoints_.push_back(std::move(endpoint));
}

void FakeBackend::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    // Removes every endpoint with that id. A default naming it then resolves to nothing, and
    // streams already built on it are left as they are.
    std::erase_if(endpoints_, [&](const FakeEndpoint& e) { return e.endpoint.id == id; });
}

void FakeBackend::set_default(DataFlow flow, std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    if (id) {
        // The id is not checked against the endpoints here; default_endpoint looks it up at call
        // time.
        defaults_[flow] = *id;
    } else {
        defaults_.erase(flow);
    }
}

void FakeBackend::fail_listing(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    listing_error_ = std::move(error);
}

void FakeBackend::fail_build(const std::string& id, std::string error) {
    std::lock_guard lock(mutex_);
    build_errors_[id] = std::move(error);
}

void FakeBackend::fail_play(const std::string& id, std::string error) {
    std::lock_guard lock(mutex_);
    play_errors_[id] = std::move(error);
}

std::vector<std::shared_ptr<FakeStream>> FakeBackend::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<FakeStream> FakeBackend::last_stream() const {
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

int FakeBackend::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

// The caller must hold mutex_. The pointer is into endpoints_ and is invalid after any add or
// remove.
const FakeEndpoint* FakeBackend::find(const std::string& id) const {
    for (const auto& e : endpoints_) {
        if (e.endpoint.id == id) return &e;
    }
    return nullptr;
}

core::Result<std::vector<Endpoint>> FakeBackend::list_endpoints() {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed listings count too.
    ++listings_;
    if (listing_error_) return core::fail(*listing_error_);
    std::vector<Endpoint> out;
    for (const auto& e : endpoints_) out.push_back(e.endpoint);
    return out;
}

std::optional<Endpoint> FakeBackend::default_endpoint(DataFlow flow) {
    std::lock_guard lock(mutex_);
    auto it = defaults_.find(flow);
    if (it == defaults_.end()) return std::nullopt;
    // A default whose endpoint was removed yields no endpoint, the same as a missing default.
    const auto* e = find(it->second);
    if (!e) return std::nullopt;
    return e->endpoint;
}

core::Result<DeviceStreamConfig> FakeBackend::default_config(const Endpoint& endpoint) {
    std::lock_guard lock(mutex_);
    const auto* e = find(endpoint.id);
    if (!e) return core::fail("The requested device is no longer available");
    if (!e->default_config) return core::fail("The device has no default configuration");
    return *e->default_config;
}

core::Result<std::vector<SupportedConfigRange>> FakeBackend::supported_configs(const Endpoint& endpoint) {
    std::lock_guard lock(mutex_);
    const auto* e = find(endpoint.id);
    if (!e) return core::fail("The requested device is no longer available");
    if (!e->ranges) return core::fail("The configurations could not be listed");
    return *e->ranges;
}

core::Result<std::unique_ptr<InputStream>> FakeBackend::build_input_stream(const Endpoint& endpoint,
                                                                           const DeviceStreamConfig& config,
                                                                           StreamCallbacks callbacks) {
    std::lock_guard lock(mutex_);
    // A scripted build failure is checked before existence, so it fires even for an endpoint no
    // longer present.
    if (auto it = build_errors_.find(endpoint.id); it != build_errors_.end()) return core::fail(it->second);
    if (!find(endpoint.id)) return core::fail("The requested device is no longer available");
    auto stream = std::make_shared<FakeStream>(endpoint, config, std::move(callbacks));
    // Recorded before any play failure shows, so a stream whose play() fails still appears in
    // streams().
    streams_.push_back(stream);
    std::optional<std::string> play_error;
    // The play failure is copied now, so a fail_play issued after this build does not affect this
    // stream.
    if (auto it = play_errors_.find(endpoint.id); it != play_errors_.end()) play_error = it->second;
    return std::unique_ptr<InputStream>(std::make_unique<FakeInputStream>(stream, std::move(play_error)));
}

FakeStream::FakeStream(Endpoint endpoint, DeviceStreamConfig config, StreamCallbacks callbacks)
    : endpoint_(std::move(endpoint)), config_(config), callbacks_(std::move(callbacks)) {}

bool FakeStream::playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool FakeStream::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool FakeStream::deliver(const RawBuffer& buffer) {
    // Held during the callback, as a real layer's stop waits for its thread.
    std::lock_guard lock(mutex_);
    // Returns false without calling anything when the stream was never played, was stopped, or has
    // no data callback.
    if (!playing_ || !callbacks_.on_data) return false;
    callbacks_.on_data(buffer);
    return true;
}

bool FakeStream::deliver(std::span<const float> samples) {
    // The span length is the sample count: 960 stereo frames make 1920 samples.
    return deliver(RawBuffer{samples.data(), samples.size(), SampleFormat::F32});
}

void FakeStream::raise_error(std::string_view error) {
    std::lock_guard lock(mutex_);
    // Runs whether or not the stream plays, even after it was stopped.
    if (callbacks_.on_error) callbacks_.on_error(error);
}

}  // namespace velmaris::audio
