/*
 * Keeps the newest renewed token and a count of renewals behind one mutex. The count only grows,
 * so a mark taken earlier tells whether a renewal came after it.
 */
#include "cloud_streaming/access_token.hpp"

#include <mutex>

namespace velmaris::cloud_streaming {
namespace {
struct Renewals {
    std::mutex mutex;
    std::string token;
    std::uint64_t count = 0;
};
Renewals& renewals() {
    static Renewals instance;
    return instance;
}
}  // namespace

void renew_access_token(std::string jwt) {
    auto& r = renewals();
    std::lock_guard lock(r.mutex);
    r.token = std::move(jwt);
    ++r.count;
}

std::uint64_t access_token_mark() {
    auto& r = renewals();
    std::lock_guard lock(r.mutex);
    return r.count;
}

std::optional<std::string> access_token_renewed_since(std::uint64_t mark) {
    auto& r = renewals();
    std::lock_guard lock(r.mutex);
    // Example: with mark 3 and one renewal since, the count is 4 and the token is returned; with
    // no renewal since, the result is none.
    if (r.count <= mark) return std::nullopt;
    return r.token;
}

}  // namespace velmaris::cloud_streaming
