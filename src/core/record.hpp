// Records: one declaration per record gives both its reading (with exact
// error texts) and its writing (members in declared order).
//
// Declaring a record:
//
//     struct RecordingArgs { std::string save_path; };
//     template <> struct velmaris::core::record::Describe<RecordingArgs> {
//         static constexpr std::string_view name = "RecordingArgs";
//         static auto fields() { return std::make_tuple(required("save_path", &RecordingArgs::save_path)); }
//     };
//
// Field kinds: required, optional (std::optional member; written as null when
// absent), optional_omitted (key left out when absent), defaulted (a default
// value, or a callable giving it, when the key is absent; null refused),
// tristate (absent, null or a value kept apart).
//
// Reading accepts an object (keys matched exactly, unknown keys skipped) or an
// array of the fields in declared order. Errors: "missing field `k`",
// "duplicate field `k`" (text only), "invalid length N, expected struct R with
// K elements", "invalid type: <found>, expected <expected>", "invalid value:
// <found>, expected <expected>", "unknown variant `v`, expected <names>".
// Read from text, every error ends with " at line L column C".
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace velmaris::core::record {

// Specialise for each record type (see the header comment).
template <class T>
struct Describe;

// Specialise for each enumeration that is read and written as a name:
//     static constexpr std::string_view name = "DictationMode";
//     static constexpr std::array<std::pair<DictationMode, std::string_view>, 2> values{{...}};
template <class E>
struct EnumNames;

template <class T>
concept DescribedRecord = requires {
    { Describe<T>::name } -> std::convertible_to<std::string_view>;
    Describe<T>::fields();
};

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::values;
};

// A member that tells "left out", "null" and "a value" apart.
template <class T>
class Tristate {
public:
    enum class State { Absent, Null, Value };
    Tristate() = default;
    static Tristate absent() { return Tristate(); }
    static Tristate null() {
        Tristate t;
        t.state_ = State::Null;
        return t;
    }
    static Tristate of(T value) {
        Tristate t;
        t.state_ = State::Value;
        t.value_ = std::move(value);
        return t;
    }
    State state() const { return state_; }
    bool is_absent() const { return state_ == State::Absent; }
    bool is_null() const { return state_ == State::Null; }
    bool has_value() const { return state_ == State::Value; }
    const T& value() const { return *value_; }
    friend bool operator==(const Tristate&, const Tristate&) = default;

private:
    State state_ = State::Absent;
    std::optional<T> value_;
};

// ---------------------------------------------------------------- context --

// Where a read happens: from a plain tree (no positions) or from text.
class ReadContext {
public:
    ReadContext() = default;
    explicit ReadContext(const SourceMap* positions) : positions_(positions) {}

    bool from_text() const { return positions_ != nullptr; }

    // The message, with the end position of `node` appended when read from text.
    Error at(const Json& node, std::string message) const;
    // The message, with the end position of the key of `member_value`.
    Error at_key(const Json& member_value, std::string message) const;

private:
    const SourceMap* positions_ = nullptr;
};

// How a found value is named in "invalid type" texts: "null", "boolean
// `true`", "integer `42`", "floating point `3.0`", "string \"x\"",
// "sequence", "map".
std::string describe_found(const Json& node);

Error invalid_type(const ReadContext& ctx, const Json& node, std::string_view expected);
Error invalid_value(const ReadContext& ctx, const Json& node, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
std::string unknown_variant_text(std::string_view found, const std::vector<std::string_view>& names);

// ------------------------------------------------------------------ codecs --

// Codec<T> knows how to read and write one kind of value:
//   static std::string expected();                     // "a string", "u32", "struct X"
//   static Result<T> read(const Json&, const ReadContext&);
//   static Json write(const T&);
template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static Result<std::string> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_string()) return fail(invalid_type(ctx, node, expected()));
        return node.get<std::string>();
    }
    static Json write(const std::string& value) { return Json(value); }
};

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static Result<bool> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_boolean()) return fail(invalid_type(ctx, node, expected()));
        return node.get<bool>();
    }
    static Json write(bool value) { return Json(value); }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string expected() {
        return fmt::format("{}{}", std::is_signed_v<T> ? "i" : "u", sizeof(T) * 8);
    }
    static Result<T> read(const Json& node, const ReadContext& ctx) {
        if (node.is_number_unsigned()) {
            const auto v = node.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return fail(invalid_value(ctx, node, expected()));
            return static_cast<T>(v);
        }
        if (node.is_number_integer()) {
            const auto v = node.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return fail(invalid_value(ctx, node, expected()));
            } else {
                if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return fail(invalid_value(ctx, node, expected()));
            }
            return static_cast<T>(v);
        }
        return fail(invalid_type(ctx, node, expected()));
    }
    static Json write(T value) { return Json(value); }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string expected() { return sizeof(T) == 4 ? "f32" : "f64"; }
    static Result<T> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_number()) return fail(invalid_type(ctx, node, expected()));
        return static_cast<T>(node.get<double>());
    }
    static Json write(T value) {
        if (!std::isfinite(value)) return Json(nullptr);
        if constexpr (sizeof(T) == 4) return Json(widen_float(value));
        else return Json(static_cast<double>(value));
    }
};

// Any JSON value, kept as it is.
template <>
struct Codec<Json> {
    static std::string expected() { return "any valid JSON value"; }
    static Result<Json> read(const Json& node, const ReadContext&) { return node; }
    static Json write(const Json& value) { return value; }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static Result<std::optional<T>> read(const Json& node, const ReadContext& ctx) {
        if (node.is_null()) return std::optional<T>();
        auto value = Codec<T>::read(node, ctx);
        if (!value) return fail(std::move(value).error());
        return std::optional<T>(std::move(*value));
    }
    static Json write(const std::optional<T>& value) { return value ? Codec<T>::write(*value) : Json(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::string expected() { return "a sequence"; }
    static Result<std::vector<T>> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_array()) return fail(invalid_type(ctx, node, expected()));
        std::vector<T> out;
        out.reserve(node.size());
        for (const auto& element : node) {
            auto value = Codec<T>::read(element, ctx);
            if (!value) return fail(std::move(value).error());
            out.push_back(std::move(*value));
        }
        return out;
    }
    static Json write(const std::vector<T>& values) {
        Json out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(values.size());
        for (const auto& v : values) elements.push_back(Codec<T>::write(v));
        return out;
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::string expected() { return "a map"; }
    static Result<std::map<std::string, T>> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_object()) return fail(invalid_type(ctx, node, expected()));
        std::map<std::string, T> out;
        for (const auto& [key, element] : node.get_ref<const Json::object_t&>()) {
            auto value = Codec<T>::read(element, ctx);
            if (!value) return fail(std::move(value).error());
            out.insert_or_assign(key, std::move(*value));
        }
        return out;
    }
    static Json write(const std::map<std::string, T>& values) {
        Json out = Json::object();
        for (const auto& [key, v] : values) out[key] = Codec<T>::write(v);
        return out;
    }
};

template <NamedEnum E>
struct Codec<E> {
    static std::string expected() { return fmt::format("enum {}", EnumNames<E>::name); }
    static std::vector<std::string_view> names() {
        std::vector<std::string_view> out;
        for (const auto& [value, name] : EnumNames<E>::values) out.push_back(name);
        return out;
    }
    static Result<E> read(const Json& node, const ReadContext& ctx) {
        if (!node.is_string()) return fail(invalid_type(ctx, node, expected()));
        const auto& text = node.get_ref<const std::string&>();
        for (const auto& [value, name] : EnumNames<E>::values)
            if (name == text) return value;
        return fail(ctx.at(node, unknown_variant_text(text, names())));
    }
    static std::string_view name_of(E value) {
        for (const auto& [v, name] : EnumNames<E>::values)
            if (v == value) return name;
        return {};
    }
    static Json write(E value) { return Json(std::string(name_of(value))); }
};

// ------------------------------------------------------------ field kinds --

namespace detail {

enum class Presence { Required, Optional, OptionalOmitted, Defaulted, Tristate };

template <class Owner, class Member, Presence P, class Default = std::monostate>
struct Field {
    using owner_type = Owner;
    using member_type = Member;
    static constexpr Presence presence = P;
    std::string_view key;
    Member Owner::*member;
    Default default_value{};

    Member make_default() const {
        if constexpr (std::is_invocable_v<const Default&>) return default_value();
        else if constexpr (std::is_same_v<Default, std::monostate>) return Member{};
        else return Member(default_value);
    }
};

template <class T>
struct TristateInner;
template <class T>
struct TristateInner<Tristate<T>> {
    using type = T;
};
template <class T>
struct OptionalInner;
template <class T>
struct OptionalInner<std::optional<T>> {
    using type = T;
};

}  // namespace detail

template <class Owner, class Member>
constexpr auto required(std::string_view key, Member Owner::*member) {
    return detail::Field<Owner, Member, detail::Presence::Required>{key, member};
}

template <class Owner, class Member>
constexpr auto optional(std::string_view key, std::optional<Member> Owner::*member) {
    return detail::Field<Owner, std::optional<Member>, detail::Presence::Optional>{key, member};
}

template <class Owner, class Member>
constexpr auto optional_omitted(std::string_view key, std::optional<Member> Owner::*member) {
    return detail::Field<Owner, std::optional<Member>, detail::Presence::OptionalOmitted>{key, member};
}

// Default: the member's own empty value ({}, 0, false, "").
template <class Owner, class Member>
constexpr auto defaulted(std::string_view key, Member Owner::*member) {
    return detail::Field<Owner, Member, detail::Presence::Defaulted>{key, member};
}

// Default: a value, or a callable that gives a fresh one for each read.
template <class Owner, class Member, class Default>
constexpr auto defaulted(std::string_view key, Member Owner::*member, Default default_value) {
    return detail::Field<Owner, Member, detail::Presence::Defaulted, Default>{key, member, std::move(default_value)};
}

template <class Owner, class Member>
constexpr auto tristate(std::string_view key, Tristate<Member> Owner::*member) {
    return detail::Field<Owner, Tristate<Member>, detail::Presence::Tristate>{key, member};
}

// --------------------------------------------------------- record codec --

namespace detail {

template <class Field>
Status read_field(typename Field::owner_type& out, const Field& field, const Json& node, const ReadContext& ctx) {
    using M = typename Field::member_type;
    if constexpr (Field::presence == Presence::Tristate) {
        using Inner = typename TristateInner<M>::type;
        if (node.is_null()) {
            out.*(field.member) = M::null();
            return ok();
        }
        auto value = Codec<Inner>::read(node, ctx);
        if (!value) return fail(std::move(value).error());
        out.*(field.member) = M::of(std::move(*value));
        return ok();
    } else {
        auto value = Codec<M>::read(node, ctx);
        if (!value) return fail(std::move(value).error());
        out.*(field.member) = std::move(*value);
        return ok();
    }
}

// For a key that was never given: the default, or the "missing field" text.
template <class Field>
std::optional<std::string> fill_absent(typename Field::owner_type& out, const Field& field) {
    using M = typename Field::member_type;
    if constexpr (Field::presence == Presence::Required) {
        return fmt::format("missing field `{}`", field.key);
    } else if constexpr (Field::presence == Presence::Defaulted) {
        out.*(field.member) = field.make_default();
    } else {
        out.*(field.member) = M{};
    }
    return std::nullopt;
}

// Sets `key` as operator[] would, without making a key string to look it up.
inline void set_member(Json::object_t& out, std::string_view key, Json value) {
    for (auto& [existing, slot] : out)
        if (existing == key) {
            slot = std::move(value);
            return;
        }
    out.emplace_back(key, std::move(value));
}

template <class Field>
void write_field(Json::object_t& out, const typename Field::owner_type& value, const Field& field) {
    using M = typename Field::member_type;
    const M& member = value.*(field.member);
    if constexpr (Field::presence == Presence::Tristate) {
        using Inner = typename TristateInner<M>::type;
        if (member.is_absent()) return;
        set_member(out, field.key, member.is_null() ? Json(nullptr) : Codec<Inner>::write(member.value()));
    } else if constexpr (Field::presence == Presence::OptionalOmitted) {
        if (!member) return;
        set_member(out, field.key, Codec<M>::write(member));
    } else {
        set_member(out, field.key, Codec<M>::write(member));
    }
}

template <class T>
constexpr std::size_t field_count() {
    return std::tuple_size_v<decltype(Describe<T>::fields())>;
}

template <class T>
std::string length_text() {
    constexpr auto n = field_count<T>();
    return fmt::format("struct {} with {} element{}", Describe<T>::name, n, n == 1 ? "" : "s");
}

template <class T>
Result<T> read_object(const Json& node, const ReadContext& ctx) {
    const auto fields = Describe<T>::fields();
    constexpr auto n = field_count<T>();
    T out{};
    std::array<bool, n> seen{};
    for (const auto& member : node.get_ref<const Json::object_t&>()) {
        std::optional<Error> failure;
        bool matched = false;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
                (([&] {
                     if (!matched && !failure && field.key == member.first) {
                         matched = true;
                         if (seen[index]) {
                             failure = ctx.at_key(member.second, fmt::format("duplicate field `{}`", field.key));
                             return;
                         }
                         seen[index] = true;
                         auto status = read_field(out, field, member.second, ctx);
                         if (!status) failure = std::move(status).error();
                     }
                     ++index;
                 }()),
                 ...);
            },
            fields);
        if (failure) return fail(std::move(*failure));
    }
    std::optional<std::string> missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (([&] {
                 if (!seen[index]) {
                     auto text = fill_absent(out, field);
                     if (text && !missing) missing = std::move(text);
                 }
                 ++index;
             }()),
             ...);
        },
        fields);
    if (missing) return fail(ctx.at(node, std::move(*missing)));
    return out;
}

template <class T>
Result<T> read_array(const Json& node, const ReadContext& ctx) {
    const auto fields = Describe<T>::fields();
    constexpr auto n = field_count<T>();
    T out{};
    const std::size_t given = node.size();
    std::optional<Error> failure;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (([&] {
                 if (failure) return;
                 if (index < given) {
                     auto status = read_field(out, field, node[index], ctx);
                     if (!status) failure = std::move(status).error();
                 } else if (std::remove_cvref_t<decltype(field)>::presence == Presence::Defaulted) {
                     fill_absent(out, field);
                 } else {
                     failure = ctx.at(node, fmt::format("invalid length {}, expected {}", index, length_text<T>()));
                 }
                 ++index;
             }()),
             ...);
        },
        fields);
    if (failure) return fail(std::move(*failure));
    if (given > n) {
        if (ctx.from_text()) return fail(ctx.at(node[n], "trailing characters"));
        return fail(Error(fmt::format("invalid length {}, expected fewer elements in array", given)));
    }
    return out;
}

}  // namespace detail

template <DescribedRecord T>
struct Codec<T> {
    static std::string expected() { return fmt::format("struct {}", Describe<T>::name); }
    static Result<T> read(const Json& node, const ReadContext& ctx) {
        if (node.is_object()) return detail::read_object<T>(node, ctx);
        if (node.is_array()) return detail::read_array<T>(node, ctx);
        return fail(invalid_type(ctx, node, expected()));
    }
    static Json write(const T& value) {
        Json out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(detail::field_count<T>());
        std::apply([&](const auto&... field) { (detail::write_field(members, value, field), ...); },
                   Describe<T>::fields());
        return out;
    }
};

// Declares a record in one statement, at namespace scope outside any namespace:
//     VEL_DESCRIBE_RECORD(app::WidgetPosition, "WidgetPosition",
//                         required("x", &S::x), required("y", &S::y));
// Inside the field list `S` names the record type.
#define VEL_DESCRIBE_RECORD(Type, Name, ...)                              \
    template <>                                                           \
    struct velmaris::core::record::Describe<Type> {                       \
        using S = Type;                                                   \
        static constexpr std::string_view name = Name;                    \
        static auto fields() { return std::make_tuple(__VA_ARGS__); }     \
    }

// Declares the names of an enumeration, in the order they are listed in
// "unknown variant" texts:
//     VEL_DESCRIBE_ENUM(app::Mode, "Mode", {app::Mode::Toggle, "toggle"}, {app::Mode::Hold, "hold"});
#define VEL_DESCRIBE_ENUM(Type, Name, ...)                                                   \
    template <>                                                                              \
    struct velmaris::core::record::EnumNames<Type> {                                         \
        static constexpr std::string_view name = Name;                                       \
        static constexpr auto values = std::to_array<std::pair<Type, std::string_view>>({__VA_ARGS__}); \
    }

// -------------------------------------------------------------- entry points --

// Reads a value from a tree (a command argument, a stored JSON value).
template <class T>
Result<T> from_json(const Json& node) {
    return Codec<T>::read(node, ReadContext());
}

// Reads a value from JSON text with the strict rules of json_reader.hpp.
template <class T>
Result<T> from_text(std::string_view text) {
    auto parsed = parse_json_with_positions(text);
    if (!parsed) return fail(std::move(parsed).error());
    return Codec<T>::read((*parsed)->value(), ReadContext(&(*parsed)->positions()));
}

// The tree of a value, members in declared order.
template <class T>
Json to_json(const T& value) {
    return Codec<T>::write(value);
}

// Compact text, members in declared order.
template <class T>
std::string to_text(const T& value) {
    return to_compact_text(Codec<T>::write(value));
}

// The tree form whose members are sorted by their bytes.
template <class T>
SortedJson to_sorted_json(const T& value) {
    return SortedJson(Codec<T>::write(value));
}

// The same value tree in the ordered type, for command answers and event
// payloads that are sent as such a tree: every object's keys ascending.
template <class T>
Json to_value_tree(const T& value) {
    return Json(to_sorted_json(value));
}

}  // namespace velmaris::core::record
