/*
 * Forwards the page's cloud requests after checking them. The method must be one of five, and the
 * URL's parsed origin must equal the one parsed from the configured API base. The token and key
 * must hold no line break or NUL. The request goes out with redirects off and a bounded timeout,
 * and the reply body is turned into UTF-8 text by its Content-Type charset.
 */
#include "cloud_proxy.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "core/deployment.hpp"
#include "core/log.hpp"
#include "framework/invocation.hpp"
#include "net/http_client.hpp"

namespace velmaris::cloud_proxy {
namespace {

constexpr std::string_view kTarget = "app_lib::cloud_proxy";
constexpr std::uint64_t kDefaultTimeoutSecs = 120;

// Casting through unsigned char keeps bytes above 0x7F a valid argument to std::tolower.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;  // path and query after the authority
    // Equality ignores the path, so two URLs with the same scheme, host and port match whatever
    // they ask for.
    friend bool operator==(const Origin& a, const Origin& b) {
        return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
    }
};

// scheme://host[:port][/…]; no user part (it would carry credentials).
std::optional<Origin> origin_of(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    Origin o;
    o.scheme = lower(url.substr(0, sep));
    auto rest = url.substr(sep + 3);
    const auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    o.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
    // Any "@" in the authority refuses the URL, so no user or password part reaches the
    // comparison.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    const auto colon = authority.rfind(':');
    const bool bracketed = authority.front() == '[';
    // A colon counts as a port separator only outside brackets. "[::1]:8080" gives host "[::1]"
    // and port 8080, while "[::1]" alone keeps its colons in the host and takes the scheme's
    // default port.
    if (colon != std::string_view::npos && (!bracketed || authority.find(']') < colon)) {
        const auto digits = authority.substr(colon + 1);
        // At most five digits, so stoi cannot overflow. An empty port such as "host:" is refused.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 5)
            return std::nullopt;
        o.port = std::stoi(std::string(digits));
        authority = authority.substr(0, colon);
    } else {
        o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : 0;
    }
    o.host = lower(authority);
    if (o.host.empty()) return std::nullopt;
    return o;
}

bool clean_header_value(std::string_view value) {
    // The three-character view includes the NUL, where a plain string literal would end.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<net::Method> method_of(const std::string& upper) {
    if (upper == "GET") return net::Method::Get;
    if (upper == "POST") return net::Method::Post;
    if (upper == "PUT") return net::Method::Put;
    if (upper == "PATCH") return net::Method::Patch;
    if (upper == "DELETE") return net::Method::Delete;
    return std::nullopt;
}

core::Error request_failed(std::string_view reason) {
    auto message = fmt::format("Cloud request failed: {}", reason);
    core::log::error(kTarget, "[cloud_request] {}", message);
    return core::Error(std::move(message));
}

// Encodes one code point in one to four bytes. decode_body only passes Latin-1 bytes, so 0xE9
// becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_with_replacements(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lead byte sets the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A stray
        // continuation byte, or 0xF8 and above, gives 0, which is invalid.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the input is invalid, as is any following byte that is
        // not 10xxxxxx.
        bool good = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; good && k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) good = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        if (good) {
            constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C0 80
            // decodes to 0, which is below the 2-byte minimum of 0x80, so it is replaced.
            good = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        // Only the first byte of a bad sequence is replaced, and scanning resumes at the next
        // byte. A truncated "\xE2\x82" at the end therefore yields two U+FFFD, one per byte.
        if (!good) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(bytes, i, len);
        i += len;
    }
    return out;
}

}  // namespace

std::string decode_body(const std::string& bytes, const std::optional<std::string>& content_type) {
    std::string charset;
    if (content_type) {
        const auto type = lower(*content_type);
        // Example: "text/html; Charset=\"ISO-8859-1\"" is lowercased, cut after "charset=" up to
        // any ';', and stripped of quotes and spaces, giving "iso-8859-1".
        if (const auto at = type.find("charset="); at != std::string::npos) {
            charset = type.substr(at + 8);
            charset = charset.substr(0, charset.find(';'));
            std::erase(charset, '"');
            std::erase(charset, ' ');
        }
    }
    // Only these three Latin-1 names are converted byte for byte; any other charset, named or not,
    // is read as UTF-8.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
        std::string out;
        for (unsigned char c : bytes) append_utf8(out, c);
        return out;
    }
    return utf8_with_replacements(bytes);
}

core::Result<CloudResponse> cloud_request(const CloudRequest& request, const std::string& api_base) {
    const auto target = origin_of(request.url);
    // Logged without the query, which may carry secrets.
    core::log::info(kTarget, "[cloud_request] {} {}", request.method,
                    target ? fmt::format("{}://{}:{}{}", target->scheme, target->host, target->port,
                                         target->path.substr(0, target->path.find_first_of("?#")))
                           : std::string("<invalid url>"));
    std::string upper = request.method;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto method = method_of(upper);
    if (!method) return core::fail(fmt::format("Unsupported HTTP method: {}", upper));

    // The page's credentials go to the cloud API and nowhere else.
    if (!target) return core::fail(request_failed("the address is not a valid URL"));
    if (target->scheme != "https" && target->scheme != "http")
        return core::fail(request_failed("only http and https addresses are allowed"));
    const auto allowed = origin_of(api_base);
    // Requires an exact match of scheme, host and port with the API base; a base that does not
    // parse refuses every request.
    if (!allowed || !(*allowed == *target)) return core::fail(request_failed("the address is not the cloud API"));
    if (!clean_header_value(request.auth_token) || !clean_header_value(request.api_key))
        return core::fail(request_failed("invalid header value"));

    // Capped at one day. The max with 1 turns a timeout of 0 seconds into a 1 ms limit rather than
    // 0.
    const auto timeout_secs = std::min<std::uint64_t>(request.timeout_secs.value_or(kDefaultTimeoutSecs), 86'400);
    net::ClientOptions options;
    options.total_timeout = std::chrono::milliseconds(std::max<std::uint64_t>(timeout_secs * 1000, 1));
    // Redirects are not followed; a 3xx reply comes back to the page only after the origin check
    // below.
    options.follow_redirects = false;
    const net::HttpClient client(options);
    net::Request outgoing{.method = *method,
                          .url = request.url,
                          .headers = {{"Authorization", "Bearer " + request.auth_token},
                                      {"x-api-key", request.api_key},
                                      {"Content-Type", "application/json"}},
                          .body = request.body.value_or(""),
                          .keep_broken_reply = true};
    auto response = client.send(outgoing);
    if (!response) return core::fail(request_failed(response.error().message));
    // An absolute Location on another origin fails the request. A relative Location, or one on the
    // same origin, lets the 3xx status and its body through.
    if (response->status >= 300 && response->status < 400) {
        const auto location = response->header("Location");
        if (location && location->find("://") != std::string::npos) {
            const auto next = origin_of(*location);
            if (!next || !(*next == *allowed)) return core::fail(request_failed("redirect to another origin refused"));
        }
    }
    if (response->broken_off)
        return core::fail(fmt::format("Failed to read cloud response body: {}", response->broken_off->message));
    core::log::info(kTarget, "[cloud_request] -> status {}", response->status);
    // Any status, including 4xx and 5xx, is returned as a response rather than an error.
    return CloudResponse{static_cast<std::uint16_t>(response->status),
                         decode_body(response->body, response->header("Content-Type"))};
}

core::Status attach_cloud_proxy_commands(framework::CommandRegistry& registry) {
    return registry.attach("cloud_request", [](framework::Invocation& inv) -> core::Result<CloudResponse> {
        CloudRequest request;
        request.url = VEL_TRY(inv.arg<std::string>("url"));
        request.method = VEL_TRY(inv.arg<std::string>("method"));
        request.body = VEL_TRY(inv.optional_arg<std::string>("body"));
        request.auth_token = VEL_TRY(inv.arg<std::string>("authToken"));
        request.api_key = VEL_TRY(inv.arg<std::string>("apiKey"));
        request.timeout_secs = VEL_TRY(inv.optional_arg<std::uint64_t>("timeoutSecs"));
        return cloud_request(request, core::process_deployment_settings().cloud_api_base);
    });
}

}  // namespace velmaris::cloud_proxy
