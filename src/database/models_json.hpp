// The JSON form of DateTimeUtc, so that records can hold time stamps:
// written as RFC 3339 text in UTC ending in "Z" (to_json_text), read from any
// text form that DateTimeUtc::parse accepts (RFC 3339, the engine's forms).
#pragma once

#include "core/record.hpp"
#include "database/models.hpp"

template <>
struct velmaris::core::record::Codec<velmaris::database::DateTimeUtc> {
    static std::string expected() { return "an RFC 3339 date-time"; }
    static Result<velmaris::database::DateTimeUtc> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_string()) return fail(invalid_type(ctx, node, expected()));
        auto parsed = velmaris::database::DateTimeUtc::parse(node.get_ref<const std::string&>());
        if (!parsed) return fail(ctx.at(node, std::move(parsed).error()));
        return *parsed;
    }
    static Json write(const velmaris::database::DateTimeUtc& value) { return Json(value.to_json_text()); }
};
