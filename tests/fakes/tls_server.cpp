/*
 * Runs a loopback TLS server on one thread that accepts connections one at a time. Each connection
 * gets a handshake with a self-signed certificate for host_name, a read of the request headers, a
 * fixed "tls ok" reply and a close. Successful handshakes are counted in handshakes_. The
 * destructor sets stopping_, which the loop checks at least every 100 ms, then joins the thread
 * before closing the listener.
 */
#include "fakes/tls_server.hpp"

#include "fakes/test_certificate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace velmaris::fakes {

// Owns the SSL context and frees it with the server.
struct TlsServer::Impl {
    SSL_CTX* context = nullptr;
    ~Impl() {
        if (context) SSL_CTX_free(context);
    }
};

TlsServer::TlsServer(const std::string& host_name) : impl_(std::make_unique<Impl>()) {
    const auto pem = testing::make_test_certificate(host_name);
    certificate_ = testing::write_file(dir_ / "peer.pem", pem.cert_pem);
    impl_->context = SSL_CTX_new(TLS_server_method());
    // Wraps the PEM text in a memory BIO and reads it with the given reader, with no password
    // callback. The BIO is freed on return.
    auto load = [](const std::string& text, auto read) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
        return read(bio.get(), nullptr, nullptr, nullptr);
    };
    X509* cert = load(pem.cert_pem, PEM_read_bio_X509);
    EVP_PKEY* key = load(pem.key_pem, PEM_read_bio_PrivateKey);
    SSL_CTX_use_certificate(impl_->context, cert);
    SSL_CTX_use_PrivateKey(impl_->context, key);
    // The context keeps its own references, so the local ones are released here.
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, so the kernel picks a free one, and getsockname then reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
        throw std::runtime_error("TlsServer: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // Waiting at most 100 ms lets the loop see stopping_ even when no client connects.
            if (::poll(&waiting, 1, 100) <= 0) continue;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // A two-second receive timeout keeps a silent client from holding the only thread for
            // long.
            timeval limit{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL* ssl = SSL_new(impl_->context);
            SSL_set_fd(ssl, client);
            // Only completed handshakes are counted. A failed one just frees and closes the
            // connection.
            if (SSL_accept(ssl) == 1) {
                ++handshakes_;
                char buffer[4096];
                std::string request;
                int n = 0;
                // Reads until the blank line that ends the headers, or until a read fails. Any
                // request body is ignored.
                while (request.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                    request.append(buffer, static_cast<std::size_t>(n));
                // The Content-Length of 6 matches the "tls ok" body.
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ntls ok";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(client);
        }
    });
}

TlsServer::~TlsServer() {
    // The join waits for the current connection and for at most one poll interval. The listener is
    // closed only after that, once the thread no longer uses it.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace velmaris::fakes
