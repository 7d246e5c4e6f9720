// Records of one of several kinds, written as one object whose tag member
// names the kind, followed by the members of that kind's own record
// (internally tagged):
//
//     struct Analysis { std::variant<GamePlan, Themes> kind; };
//     template <> struct velmaris::core::record::DescribeTagged<Analysis> {
//         static constexpr std::string_view name = "Analysis";
//         static constexpr std::string_view tag = "type";
//         static constexpr std::array<std::string_view, 2> kinds{"game_plan", "themes"};  // variant order
//         static constexpr auto alternative = &Analysis::kind;
//     };
//
//     {"type":"game_plan","doNow":[],...}
//
// Every alternative is a described record. Reading takes an object only: the
// tag must be present ("missing field `type`") and name a kind ("unknown
// variant `x`, expected `game_plan` or `themes`"); the same object is then
// read as that kind's record, which skips the tag as an unknown key.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>

#include "core/record.hpp"

namespace velmaris::core::record {

template <class T>
struct DescribeTagged;

template <class T>
concept TaggedRecord = requires {
    { DescribeTagged<T>::name } -> std::convertible_to<std::string_view>;
    { DescribeTagged<T>::tag } -> std::convertible_to<std::string_view>;
    DescribeTagged<T>::kinds;
    DescribeTagged<T>::alternative;
};

template <TaggedRecord T>
struct Codec<T> {
    using D = DescribeTagged<T>;
    using Variant = std::remove_cvref_t<decltype(std::declval<const T&>().*(D::alternative))>;
    static_assert(std::variant_size_v<Variant> == D::kinds.size(), "one kind name per alternative");

    static std::string expected() { return fmt::format("internally tagged enum {}", D::name); }

    static Result<T> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_object()) return fail(invalid_type(ctx, node, expected()));
        const Json* tag = nullptr;
        for (const auto& [key, value] : node.get_ref<const Json::object_t&>()) {
            if (key != D::tag) continue;
            if (tag) return fail(ctx.at_key(value, fmt::format("duplicate field `{}`", D::tag)));
            tag = &value;
        }
        if (!tag) return fail(ctx.at(node, fmt::format("missing field `{}`", D::tag)));
        if (!tag->is_string()) return fail(invalid_type(ctx, *tag, "variant identifier"));
        const auto& kind = tag->get_ref<const std::string&>();
        for (std::size_t i = 0; i < D::kinds.size(); ++i)
            if (D::kinds[i] == kind) return read_kind(i, node, ctx, std::make_index_sequence<D::kinds.size()>());
        return fail(ctx.at(*tag, unknown_variant_text(kind, {D::kinds.begin(), D::kinds.end()})));
    }

    static Json write(const T& value) {
        const Variant& alternative = value.*(D::alternative);
        Json out = Json::object();
        out[std::string(D::tag)] = std::string(D::kinds[alternative.index()]);
        const Json members = std::visit(
            [](const auto& record) { return Codec<std::remove_cvref_t<decltype(record)>>::write(record); },
            alternative);
        for (const auto& [key, member] : members.items()) out[key] = member;
        return out;
    }

private:
    template <std::size_t... I>
    static Result<T> read_kind(std::size_t index, const Json& node, const ReadContext& ctx,
                               std::index_sequence<I...>) {
        Result<T> out = fail(Error("unreachable"));
        ((index == I ? (out = read_alternative<I>(node, ctx), 0) : 0), ...);
        return out;
    }

    template <std::size_t I>
    static Result<T> read_alternative(const Json& node, const ReadContext& ctx) {
        using Alternative = std::variant_alternative_t<I, Variant>;
        auto record = Codec<Alternative>::read(node, ctx);
        if (!record) return fail(std::move(record).error());
        T out{};
        out.*(D::alternative) = Variant(std::in_place_index<I>, std::move(*record));
        return out;
    }
};

}  // namespace velmaris::core::record
