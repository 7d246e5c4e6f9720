/*
 * Turns a numeric HTTP status into "code phrase" text, using Beast's table of standard reason
 * phrases.
 */
#include "net/http_status.hpp"

#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

namespace velmaris::net {

std::string status_text(long status) {
    namespace http = boost::beast::http;
    // Numbers outside 0 to 999 skip the table and count as unknown, so 1234 gives "1234 <unknown
    // status code>".
    const auto known = status >= 0 && status <= 999 ? http::int_to_status(static_cast<unsigned>(status)) : http::status::unknown;
    if (known == http::status::unknown) return fmt::format("{} <unknown status code>", status);
    return fmt::format("{} {}", status, std::string_view(http::obsolete_reason(known)));
}

}  // namespace velmaris::net
