// Status codes as text: "404 Not Found"; a number without a standard phrase
// is written "599 <unknown status code>".
#pragma once

#include <string>

namespace velmaris::net {

std::string status_text(long status);

}  // namespace velmaris::net
