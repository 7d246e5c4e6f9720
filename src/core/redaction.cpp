#include "core/redaction.hpp"

#include <re2/re2.h>

namespace velmaris::core {

std::string without_url_secrets(std::string_view text) {
    // A link ends at white space, a quote or a bracket; the part from its
    // first '?' or '#' on goes.
    static const re2::RE2 kLinkTail(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>()\[\]]*)[?#][^\s"'<>()\[\]]*)");
    std::string result(text);
    re2::RE2::GlobalReplace(&result, kLinkTail, R"(\1)");
    return result;
}

}  // namespace velmaris::core
