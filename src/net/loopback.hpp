// Which hosts count as this machine: plain http and ws are allowed only to them.
#pragma once

#include <string_view>

namespace velmaris::net {

// True for 127.0.0.0/8, ::1 (bracketed or not) and "localhost" (any case).
bool is_loopback_host(std::string_view host);

}  // namespace velmaris::net
