// A loopback HTTPS peer for tests of certificate checks: it makes a fresh key
// and a self-signed certificate naming `host_name` (subject alternative
// name), writes the certificate as PEM for a test to trust, and answers every
// request on 127.0.0.1 with 200 "tls ok". One connection at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace velmaris::fakes {

class TlsServer {
public:
    explicit TlsServer(const std::string& host_name = "localhost");
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& certificate_file() const { return certificate_; }
    int handshakes() const { return handshakes_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    testing::TempDir dir_{"velmaris-tls"};
    std::filesystem::path certificate_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::thread thread_;
};

}  // namespace velmaris::fakes
