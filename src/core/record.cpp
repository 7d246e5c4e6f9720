/*
 * Builds the error texts used when records are read. float_display feeds describe_found, which
 * names a found JSON value by its kind and content. invalid_type and invalid_value wrap that name
 * in their messages and route them through ReadContext, which appends a source position only when
 * the read came from text.
 */
#include "core/record.hpp"

#include <charconv>

namespace velmaris::core::record {
namespace {

// A float as "floating point `…`" shows it: plain decimal digits, never an
// exponent, with ".0" when the value is whole.
std::string float_display(double value) {
    // Non-finite values get fixed spellings before the fixed-notation conversion.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The longest shortest-round-trip fixed form, for subnormals near 5e-324, is about 330
    // characters, so 512 bytes suffices.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // For example 3.0 converts to "3" and becomes "3.0"; 2.5 stays "2.5".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

Error ReadContext::at(const Json& node, std::string message) const {
    if (positions_) {
        // When the source map has no position for the node, the message goes out without a suffix.
        if (const auto position = positions_->value_end(node)) message += position_suffix(*position);
    }
    return Error(std::move(message), ErrorKind::InvalidInput);
}

Error ReadContext::at_key(const Json& member_value, std::string message) const {
    if (positions_) {
        // Points at the member's key instead of its value, so duplicate-field errors mark the
        // repeated key.
        if (const auto position = positions_->key_end(member_value)) message += position_suffix(*position);
    }
    return Error(std::move(message), ErrorKind::InvalidInput);
}

std::string describe_found(const Json& node) {
    switch (node.type()) {
        case nlohmann::detail::value_t::null: return "null";
        case nlohmann::detail::value_t::boolean: return fmt::format("boolean `{}`", node.get<bool>());
        case nlohmann::detail::value_t::number_integer: return fmt::format("integer `{}`", node.get<std::int64_t>());
        // Numbers above the int64 range are stored unsigned, so they are read as uint64 to print
        // exactly.
        case nlohmann::detail::value_t::number_unsigned: return fmt::format("integer `{}`", node.get<std::uint64_t>());
        case nlohmann::detail::value_t::number_float:
            return fmt::format("floating point `{}`", float_display(node.get<double>()));
        case nlohmann::detail::value_t::string:
            return "string " + debug_quoted(node.get_ref<const std::string&>());
        case nlohmann::detail::value_t::array: return "sequence";
        case nlohmann::detail::value_t::object: return "map";
        default: return "unexpected value";
    }
}

Error invalid_type(const ReadContext& ctx, const Json& node, std::string_view expected) {
    return ctx.at(node, fmt::format("invalid type: {}, expected {}", describe_found(node), expected));
}

Error invalid_value(const ReadContext& ctx, const Json& node, std::string_view expected) {
    return ctx.at(node, fmt::format("invalid value: {}, expected {}", describe_found(node), expected));
}

std::string unknown_variant_text(std::string_view found, const std::vector<std::string_view>& names) {
    std::string expected;
    if (names.empty()) {
        expected = "there are no variants";
    } else if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

}  // namespace velmaris::core::record
