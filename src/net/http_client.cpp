/*
 * Performs HTTP exchanges through libcurl's multi interface on the calling thread. perform
 * validates the URL with curl's own parser, applies the https-only rule, configures one easy
 * handle, and drives it with a poll loop that a stop token can interrupt. Curl's header, write and
 * progress callbacks share one Exchange: each status line restarts the header list, and body
 * chunks go either to the caller's sink for an ok reply or into a size-capped buffer. Headers are
 * reported to the caller once, before the first chunk or at the end. Failures are sorted into
 * error kinds, and a reply whose final headers arrived may come back with broken_off set.
 */
#include "net/http_client.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

namespace velmaris::net {
namespace {

using core::Error;
using core::ErrorKind;
using core::Result;

// Runs once per process, before the first request.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // With CURLOPT_NOSIGNAL (our threads must not get curl's alarms)
        // curl leaves SIGPIPE alone, and OpenSSL writing to a peer that has
        // gone away would end the process: a broken connection must be an
        // error of that request instead.
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct UrlParts {
    std::string scheme;
    std::string host;
    long port = 0;
};

// Parses with curl's own URL parser so that what is checked is what curl connects to.
std::optional<UrlParts> parse_url(std::string_view url) {
    // The handle is freed by curl_url_cleanup on every return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
        std::string out(value);
        curl_free(value);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty()) return std::nullopt;
    UrlParts parts{*scheme, *host, 0};
    if (port) parts.port = std::strtol(port->c_str(), nullptr, 10);
    // The scheme is lowered for the comparisons in perform, so "HTTPS" is accepted like "https".
    for (auto& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return parts;
}

// Strips the brackets of an IPv6 literal, so "[::1]" is checked as "::1".
std::string bare_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
    return std::string(host);
}

std::string describe(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "timed out";
        case CURLE_COULDNT_RESOLVE_HOST: return "could not resolve the host name";
        case CURLE_COULDNT_RESOLVE_PROXY: return "could not resolve the proxy name";
        case CURLE_COULDNT_CONNECT: return "could not connect";
        case CURLE_PEER_FAILED_VERIFICATION: return "the server's TLS certificate could not be verified";
        case CURLE_SSL_CONNECT_ERROR: return "the TLS handshake failed";
        case CURLE_GOT_NOTHING: return "the server closed the connection without replying";
        case CURLE_RECV_ERROR: return "the connection was lost while receiving";
        case CURLE_SEND_ERROR: return "the connection was lost while sending";
        case CURLE_PARTIAL_FILE: return "the connection closed before the whole body arrived";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        // Only http and https are allowed, and redirects only to https, so this code mostly means
        // a redirect to another scheme.
        case CURLE_UNSUPPORTED_PROTOCOL: return "a redirect led to a refused address";
        case CURLE_ABORTED_BY_CALLBACK:
        // A sink that returns false shows up as a write error, so both codes read as "stopped".
        case CURLE_WRITE_ERROR: return "stopped";
        default: return curl_easy_strerror(code);
    }
}

// State shared with curl's callbacks during one exchange.
struct Exchange {
    const Request* request = nullptr;
    const ClientOptions* options = nullptr;
    Response response;
    // Set by each status line, so header lines that arrive before any status line are dropped.
    bool in_final_headers = false;
    // True only after the blank line that ends a header block whose status is at least 200, so the
    // end of a 100 Continue block does not count.
    bool headers_done = false;
    bool body_too_long = false;
    // Makes report_headers fire only once per exchange.
    bool headers_reported = false;
    bool sink_stopped = false;
    std::function<bool(std::string_view)> sink;  // 2xx body destination, empty = collect
    std::chrono::steady_clock::time_point last_progress{};
    Progress progress;
};

// Curl calls this once per header line, CRLF included, and the line endings are trimmed first.
// Returning the full byte count tells curl the line was accepted.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line: a redirect or an interim reply came before; start afresh.
        ex.response.headers.clear();
        auto space = line.find(' ');
        // Reads the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404 and
        // "HTTP/2 200" gives 200. A line with no space gives 0.
        ex.response.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        ex.in_final_headers = true;
        ex.headers_done = false;
        return size * count;
    }
    if (line.empty()) {
        ex.headers_done = ex.response.status >= 200;
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && ex.in_final_headers) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // Names keep their case, and Response::header compares them without it.
        ex.response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return size * count;
}

// Delivers the final status and headers before any body byte, or at the end for a body-less reply.
void report_headers(Exchange& ex) {
    if (ex.headers_reported) return;
    ex.headers_reported = true;
    if (ex.request->on_headers) ex.request->on_headers(ex.response.status, ex.response.headers);
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    report_headers(ex);
    std::string_view chunk(data, size * count);
    // Only an ok reply streams into the sink; other bodies are collected for the caller, up to
    // max_body_bytes.
    if (ex.sink && ex.response.ok()) {
        if (!ex.sink(chunk)) {
            ex.sink_stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return chunk.size();
    }
    if (ex.response.body.size() + chunk.size() > ex.options->max_body_bytes) {
        ex.body_too_long = true;
        return CURL_WRITEFUNC_ERROR;
    }
    ex.response.body.append(chunk);
    return chunk.size();
}

// Returning non-zero makes curl abort the transfer with CURLE_ABORTED_BY_CALLBACK. A callback
// fires only when the counts moved and at least 100 ms passed since the last one.
int on_transfer_info(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto& ex = *static_cast<Exchange*>(user);
    if (ex.request->stop.stop_requested()) return 1;
    if (!ex.request->on_progress) return 0;
    Progress p;
    p.received = static_cast<std::uint64_t>(dlnow);
    // A zero or negative total means the size is unknown, and it is left unset.
    if (dltotal > 0) p.expected = static_cast<std::uint64_t>(dltotal);
    p.sent = static_cast<std::uint64_t>(ulnow);
    if (ultotal > 0) p.to_send = static_cast<std::uint64_t>(ultotal);
    auto now = std::chrono::steady_clock::now();
    bool moved = p.received != ex.progress.received || p.sent != ex.progress.sent;
    if (moved && now - ex.last_progress >= std::chrono::milliseconds(100)) {
        ex.last_progress = now;
        ex.progress = p;
        ex.request->on_progress(p);
    }
    return 0;
}

struct CurlHandles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    // The easy handle is removed from the multi handle before either is cleaned up. The header
    // list is freed last because curl may use it until the easy handle is gone.
    ~CurlHandles() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
    }
};

// Error text names the host and port, never the full URL.
Error failure(std::string_view where, std::string reason, ErrorKind kind) {
    return Error(fmt::format("request to {} failed: {}", where, reason), kind);
}

Result<Response> perform(const ClientOptions& options, const Request& request,
                         std::function<bool(std::string_view)> sink) {
    global_init_once();
    auto parts = parse_url(request.url);
    if (!parts) return core::fail("request failed: the address is not a valid URL", ErrorKind::InvalidInput);
    std::string where = fmt::format("{}:{}", parts->host, parts->port);
    bool loopback = is_loopback_host(bare_host(parts->host));
    // https is always allowed; plain http only when is_loopback_host accepts the host, with IPv6
    // brackets stripped.
    if (parts->scheme != "https" && !(parts->scheme == "http" && loopback))
        return core::fail(failure(where, "only https addresses are allowed", ErrorKind::InvalidInput));
    // A stop already requested fails before any handle is made.
    if (request.stop.stop_requested()) return core::fail(failure(where, "stopped", ErrorKind::Cancelled));

    CurlHandles h;
    h.easy = curl_easy_init();
    h.multi = curl_multi_init();
    if (!h.easy || !h.multi) return core::fail(failure(where, "the HTTP library could not start", ErrorKind::Failed));

    Exchange ex;
    ex.request = &request;
    ex.options = &options;
    ex.sink = std::move(sink);

    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // No signals, so timeouts work on any thread; that is why SIGPIPE is ignored in
    // global_init_once.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect can never downgrade to plain http, even from a loopback http start.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.extra_ca_file.empty()) {
        // The system store stays reachable through curl's certificate folder.
        curl_easy_setopt(e, CURLOPT_CAINFO, options.extra_ca_file.c_str());
    }
    // Loopback requests skip any configured proxy.
    if (loopback) curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    // A zero total timeout means no overall limit.
    if (options.total_timeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // A transfer slower than stall_bytes_per_second for stall_time seconds is aborted.
    if (options.stall_time.count() > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, options.stall_bytes_per_second);
    }
    if (!options.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());

    std::string method(method_name(request.method));
    // POST, PUT and PATCH always send a body, even an empty one; other methods do so only when one
    // is given.
    bool has_body = !request.body.empty() || request.method == Method::Post || request.method == Method::Put ||
                    request.method == Method::Patch;
    if (request.method == Method::Head) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (has_body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // curl reads the body from request.body without copying it, so the request must live until
        // perform returns, which it does as a caller's reference.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        // curl sends POST for POSTFIELDS, so any other method with a body has to be named
        // explicitly.
        if (request.method != Method::Post) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.method != Method::Get) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Exactly the caller's headers: curl's own Accept, Expect and form
    // Content-Type are switched off unless the caller names them.
    auto caller_has = [&](std::string_view name) {
        return std::any_of(request.headers.begin(), request.headers.end(), [&](const Header& x) { return iequals(x.name, name); });
    };
    for (const auto& header : request.headers) {
        // curl sends "Name;" as a header with an empty value; "Name: value" is the normal form.
        std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!caller_has(name)) h.headers = curl_slist_append(h.headers, (std::string(name) + ":").c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &ex);
    // Progress callbacks must be enabled for on_transfer_info, which also checks the stop token.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &ex);

    curl_multi_add_handle(h.multi, e);
    // A stop request wakes the poll at once instead of waiting for curl's next progress call.
    std::atomic<bool> stopped{false};
    // If the stop is already requested, std::stop_callback runs the lambda during construction, so
    // the flag is set before the loop starts.
    std::stop_callback wake(request.stop, [&] {
        stopped = true;
        curl_multi_wakeup(h.multi);
    });

    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(h.multi, &running);
        if (mc != CURLM_OK) return core::fail(failure(where, curl_multi_strerror(mc), ErrorKind::Failed));
        int queued = 0;
        bool finished = false;
        // All queued messages are drained; CURLMSG_DONE carries the transfer's result code.
        while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) break;
        if (stopped) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits up to 200 ms for socket activity or for the wakeup from the stop callback, and the
        // flag is checked again afterwards.
        curl_multi_poll(h.multi, nullptr, 0, 200, nullptr);
        if (stopped) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }

    // One last progress report with curl's final counts, sent even though the throttled callback
    // may have skipped the end.
    if (request.on_progress) {
        Progress last;
        curl_off_t value = 0;
        if (curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &value) == CURLE_OK) last.received = static_cast<std::uint64_t>(value);
        if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) == CURLE_OK && value >= 0)
            last.expected = static_cast<std::uint64_t>(value);
        if (curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &value) == CURLE_OK) last.sent = static_cast<std::uint64_t>(value);
        request.on_progress(last);
    }

    if (code == CURLE_OK) {
        // A reply without a body never reached on_write, so its headers are reported here.
        report_headers(ex);
        return std::move(ex.response);
    }

    Error error;
    // Every kind of stop reads as Cancelled: the token, a refusing sink, or an aborted callback.
    if (stopped || request.stop.stop_requested() || ex.sink_stopped ||
        (code == CURLE_ABORTED_BY_CALLBACK)) {
        error = failure(where, "stopped", ErrorKind::Cancelled);
    } else if (ex.body_too_long) {
        error = failure(where, "the reply is too large", ErrorKind::Failed);
    } else if (code == CURLE_URL_MALFORMAT) {
        error = failure(where, describe(code), ErrorKind::InvalidInput);
    } else {
        // Network-level failures are marked Retryable.
        error = failure(where, describe(code), ErrorKind::Retryable);
    }
    // A cancelled exchange always fails outright; other errors after complete headers may come
    // back as a response when the caller asked to keep broken replies.
    if (ex.headers_done && request.keep_broken_reply && error.kind != ErrorKind::Cancelled) {
        ex.response.broken_off = std::move(error);
        return std::move(ex.response);
    }
    return core::fail(std::move(error));
}

}  // namespace

// Returns the first header with a case-insensitive name match.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::string_view method_name(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Patch: return "PATCH";
        case Method::Delete: return "DELETE";
        case Method::Head: return "HEAD";
    }
    // Falls back to "GET" for a value outside the enum.
    return "GET";
}

// Returns an empty string when the URL does not parse.
std::string host_and_port(std::string_view url) {
    auto parts = parse_url(url);
    if (!parts) return {};
    return fmt::format("{}:{}", parts->host, parts->port);
}

// A request with on_body set streams ok bodies to it; otherwise the body is collected.
core::Result<Response> HttpClient::send(const Request& request) const {
    return perform(options_, request, request.on_body);
}

core::Result<Response> HttpClient::download(const Request& request, const std::filesystem::path& file) const {
    // Truncates any existing file. Mode 0600 restricts access to the user.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return core::fail(fmt::format("Failed to create {}: {}", file.filename().string(), std::strerror(errno)),
                          ErrorKind::Failed);
    }
    std::string write_error;
    auto sink = [&](std::string_view chunk) {
        while (!chunk.empty()) {
            ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                write_error = std::strerror(errno);
                return false;
            }
            chunk.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    };
    // The descriptor is closed before any result is checked, and every path that follows removes
    // the file unless the reply was ok and fully written.
    auto result = perform(options_, request, sink);
    bool closed = ::close(fd) == 0;
    if (!write_error.empty()) {
        std::filesystem::remove(file);
        return core::fail(fmt::format("Failed to write {}: {}", file.filename().string(), write_error), ErrorKind::Failed);
    }
    // A failed or cut-off transfer deletes the partial file and passes the result on unchanged.
    if (!result || result->broken_off) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return result;
    }
    if (!closed) {
        std::filesystem::remove(file);
        return core::fail(fmt::format("Failed to write {}", file.filename().string()), ErrorKind::Failed);
    }
    // A non-2xx reply keeps its status and collected body in the result, but the file, which
    // received nothing, is deleted.
    if (!result->ok()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return result;
}

}  // namespace velmaris::net
