/*
 * Serves two custom URI schemes to WebKit from one shared web context. Page requests are answered
 * from the built page folder, or with the placeholder page when there is none, and carry the
 * content security policy header. Asset requests are percent-decoded, checked against the asset
 * scope and answered either whole or as a single byte range. Both handlers answer only the host
 * localhost and finish every request, falling back to a status with an empty body. The context's
 * website data manager stores data on disk in the application-data folder, or in memory when there
 * is no such folder.
 */
#include "framework/gtk/web_context.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "framework/byte_range.hpp"
#include "framework/page_files.hpp"

namespace velmaris::framework::gtk {
namespace {

constexpr const char* kLogTarget = "app_lib::gtk::web";

// Finishes the request with a status and an empty body; every refusal and failure below ends here.
// The local references to the response and its stream are dropped once the request is finished.
void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason) {
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
}

// Status line and extra headers of a streamed answer; the defaults give 200 OK with no extra
// headers.
struct Answer {
    int status = 200;
    const char* reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
};

// Answers with `stream` (length bytes); the page's answers carry the CSP.
void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, std::string_view mime,
                        const Answer& answer) {
    // The content type is set on the response and also repeated in its HTTP headers. Every
    // streamed answer carries Cache-Control no-cache, so WebKit revalidates instead of reusing a
    // stored copy.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, answer.status, answer.reason);
    webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", std::string(mime).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

Answer page_answer(const std::string& csp) { return {200, "OK", {{"Content-Security-Policy", csp}}}; }

// Opens the file for reading and returns the stream, which the caller must unreference. On failure
// it logs the reason and returns null.
GFileInputStream* open_file(const std::filesystem::path& file) {
    GFile* gfile = g_file_new_for_path(file.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(gfile, nullptr, &error);
    g_object_unref(gfile);
    if (!stream) {
        core::log::warn(kLogTarget, "Failed to open {}: {}", file.string(), error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
    return stream;
}

bool finish_with_file(WebKitURISchemeRequest* request, const std::filesystem::path& file, std::string_view mime,
                      const Answer& answer) {
    GFileInputStream* stream = open_file(file);
    if (!stream) return false;
    std::error_code ec;
    // When the size cannot be read the length is -1, which tells WebKit the length is unknown and
    // to read the stream to its end.
    const auto size = std::filesystem::file_size(file, ec);
    finish_with_stream(request, G_INPUT_STREAM(stream), ec ? -1 : static_cast<gint64>(size), mime, answer);
    g_object_unref(stream);
    return true;
}

// The asked part of `file` only (at most kMaxRangePartBytes are read).
bool finish_with_part(WebKitURISchemeRequest* request, const std::filesystem::path& file, const ByteRange& range,
                      std::uint64_t size) {
    // Seeks to range.first and reads range.length() bytes in one call. A failed seek leaves bytes
    // null, and a read that returns fewer bytes than asked also counts as a failure, so only the
    // exact slice is ever sent.
    GFileInputStream* stream = open_file(file);
    if (!stream) return false;
    GError* error = nullptr;
    GBytes* bytes = nullptr;
    if (g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(range.first), G_SEEK_SET, nullptr, &error))
        bytes = g_input_stream_read_bytes(G_INPUT_STREAM(stream), range.length(), nullptr, &error);
    g_object_unref(stream);
    if (!bytes || g_bytes_get_size(bytes) != range.length()) {
        core::log::warn(kLogTarget, "Failed to read {}: {}", file.string(), error ? error->message : "short read");
        if (error) g_error_free(error);
        if (bytes) g_bytes_unref(bytes);
        return false;
    }
    GInputStream* part = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    // The 206 answer names the slice and the full file size in Content-Range, as content_range
    // formats them.
    const Answer answer{206,
                        "Partial Content",
                        {{"Accept-Ranges", "bytes"},
                         {"Content-Range", content_range({RangeKind::Part, range}, size)}}};
    finish_with_stream(request, part, static_cast<gint64>(range.length()), asset_content_type(file), answer);
    g_object_unref(part);
    return true;
}

// The request's Range header as text. It is nothing when WebKit supplies no headers or the header
// is absent.
std::optional<std::string> range_header(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

bool has_local_host(WebKitURISchemeRequest* request) {
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return false;
    const char* host = g_uri_get_host(uri);
    const bool local = host && std::string_view(host) == "localhost";
    g_uri_unref(uri);
    return local;
}

// The raw (still encoded) path of the request.
std::string encoded_path(WebKitURISchemeRequest* request) {
    // An unparsable URI yields an empty path, which callers then resolve or decode like any other
    // path.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return {};
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
}

// Without a page folder, every localhost path gets the placeholder HTML. Otherwise
// resolve_page_request maps the encoded path to a file. An InvalidInput error becomes 403 and any
// other error 404, and a resolved file that then fails to open is also 404.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto* self = static_cast<const WebContext*>(data);
    if (!has_local_host(request)) return finish_with_status(request, 404, "Not Found");
    if (!self->page_folder()) {
        const auto page = placeholder_page();
        GInputStream* stream =
            g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
        finish_with_stream(request, stream, static_cast<gint64>(page.size()), "text/html",
                           page_answer(self->csp_header()));
        g_object_unref(stream);
        return;
    }
    const auto file = resolve_page_request(*self->page_folder(), encoded_path(request));
    if (!file) {
        const bool forbidden = file.error().kind == core::ErrorKind::InvalidInput;
        return finish_with_status(request, forbidden ? 403 : 404, forbidden ? "Forbidden" : "Not Found");
    }
    if (!finish_with_file(request, file->file, mime_type_for(file->file), page_answer(self->csp_header())))
        finish_with_status(request, 404, "Not Found");
}

// The path is decoded before the scope check, so the scope judges the real file path. A foreign
// host or a failed decode gives 404, a path outside the scope 403, and a file whose size cannot be
// read 404. All of these are decided before the Range header is read.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto* self = static_cast<const WebContext*>(data);
    const auto decoded = percent_decode(encoded_path(request));
    if (!has_local_host(request) || !decoded) return finish_with_status(request, 404, "Not Found");
    const auto allowed = self->asset_scope().check(*decoded);
    if (!allowed) return finish_with_status(request, 403, "Forbidden");
    std::error_code ec;
    const auto size = std::filesystem::file_size(*allowed, ec);
    if (ec) return finish_with_status(request, 404, "Not Found");
    const auto header = range_header(request);
    // answer_range sorts the optional Range header, judged against the file size, into one of the
    // three kinds handled below.
    const auto range = answer_range(header ? std::optional<std::string_view>(*header) : std::nullopt, size);
    bool served = false;
    switch (range.kind) {
        // An unsatisfiable range gets 416 with an empty body and the Content-Range that
        // content_range gives for it.
        case RangeKind::Unsatisfiable: {
            GInputStream* empty = g_memory_input_stream_new();
            finish_with_stream(request, empty, 0, "text/plain",
                               {416, "Range Not Satisfiable", {{"Content-Range", content_range(range, size)}}});
            g_object_unref(empty);
            return;
        }
        case RangeKind::Part:
            served = finish_with_part(request, *allowed, range.range, size);
            if (served) core::log::info(kLogTarget, "Asset part {} of {}", content_range(range, size), allowed->string());
            break;
        case RangeKind::Whole:
            // The page (another origin of ours) reads whole assets with fetch.
            served = finish_with_file(request, *allowed, asset_content_type(*allowed),
                                      {200, "OK", {{"Accept-Ranges", "bytes"},
                                                   {"Access-Control-Allow-Origin", kPageOrigin}}});
            break;
    }
    // A part or whole file that could not be opened or read falls back to 404, so the request is
    // finished in every case.
    if (!served) finish_with_status(request, 404, "Not Found");
}

// Local storage goes to "webview" and the cache to "webview-cache" under the application-data
// folder. Without that folder the manager is ephemeral and nothing the page stores survives a
// restart.
WebKitWebsiteDataManager* make_data_manager(const core::Paths& paths) {
    auto data = paths.app_data_dir();
    if (!data) {
        core::log::warn(kLogTarget, "No application-data folder; the page's local storage is kept in memory only");
        return webkit_website_data_manager_new_ephemeral();
    }
    const auto web_data = (*data / "webview").string();
    const auto web_cache = (*data / "webview-cache").string();
    return webkit_website_data_manager_new("base-data-directory", web_data.c_str(), "base-cache-directory",
                                           web_cache.c_str(), nullptr);
}

}  // namespace

bool is_page_uri(std::string_view uri) {
    const std::string prefix = std::string(kPageOrigin) + "/";
    return uri.starts_with(prefix) || uri == kPageOrigin;
}

std::string page_address(const std::string& page_path) {
    std::string_view path = page_path;
    while (path.starts_with('/')) path.remove_prefix(1);
    // The entry document is the origin's root: the page routes by its path,
    // and "/index.html" is none of its routes (the window would stay empty).
    constexpr std::string_view kEntry = "index.html";
    if (path.starts_with(kEntry) && (path.size() == kEntry.size() || path[kEntry.size()] == '?' ||
                                     path[kEntry.size()] == '#'))
        path.remove_prefix(kEntry.size());
    return std::string(kPageOrigin) + "/" + std::string(path);
}

// The data manager is made first because the context is built around it. Both scheme handlers
// receive this as their data, so the object's address must stay fixed while the context serves
// requests; the deleted copy operations keep it fixed.
WebContext::WebContext(const AppConfig& config, const core::Paths& paths,
                       std::optional<std::filesystem::path> page_folder)
    : csp_(config.csp_header()),
      page_folder_(std::move(page_folder)),
      asset_scope_(config, paths) {
    data_manager_ = make_data_manager(paths);
    context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
    webkit_web_context_register_uri_scheme(context_, kPageScheme, serve_page, this, nullptr);
    webkit_web_context_register_uri_scheme(context_, kAssetScheme, serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marking both schemes CORS-enabled lets the page fetch assets across the two origins, using
    // the Access-Control-Allow-Origin header that serve_asset sends.
    for (const char* scheme : {kPageScheme, kAssetScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    if (page_folder_)
        core::log::info(kLogTarget, "Serving the page from {}", page_folder_->string());
    else
        core::log::warn(kLogTarget, "No built page found; showing the placeholder page");
}

WebContext::~WebContext() {
    if (data_manager_) g_object_unref(data_manager_);
    if (context_) g_object_unref(context_);
}

}  // namespace velmaris::framework::gtk
