// The device layer on a PulseAudio server (or PipeWire's pulse server),
// reached through PULSE_SERVER or the user's default socket.
//
// Endpoints: every sink is a render endpoint (captured through its monitor
// source); every source that is not a sink's monitor is a capture endpoint.
// Friendly names are the servers' descriptions. Queries open a short-lived
// connection each; every stream has its own threaded main loop and
// connection, so each stream calls back on its own thread. Streams are
// opened with DONT_MOVE, so a vanished device fails the stream instead of
// being silently replaced by another one, and with fragments of about 20 ms.
//
// Stream error texts: a removed device reads "The requested device is no
// longer available", a refused one "access denied", a lost server
// "device unavailable: <reason>".
#pragma once

#include <chrono>

#include "audio/devices/platform/audio_backend.hpp"

namespace velmaris::audio {

class PulseBackend : public AudioBackend {
public:
    // How long connecting, querying and a stream's start may take.
    explicit PulseBackend(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    std::string_view name() const override { return "PulseAudio"; }
    core::Result<std::vector<Endpoint>> list_endpoints() override;
    std::optional<Endpoint> default_endpoint(DataFlow flow) override;
    core::Result<DeviceStreamConfig> default_config(const Endpoint& endpoint) override;
    core::Result<std::vector<SupportedConfigRange>> supported_configs(const Endpoint& endpoint) override;
    core::Result<std::unique_ptr<InputStream>> build_input_stream(const Endpoint& endpoint,
                                                                  const DeviceStreamConfig& config,
                                                                  StreamCallbacks callbacks) override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace velmaris::audio
