// Values that cross the access layer: Param is what a statement binds, Value
// is what a result row holds, and Decode<T> turns a Value into a C++ type.
//
// Binding: every statement parameter goes through to_param(). The overloads
// here cover the plain types; a type of another module becomes bindable by
// declaring `sql::Param to_param(const T&)` in its own namespace (found by
// argument-dependent lookup), as DateTimeUtc does.
//
// Reading: Row::get<T>() uses Decode<T>. A module adds a type by
// specialising Decode in this namespace. The specialisation returns the bare
// message on failure; the row wraps it as a column decode error.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::database::sql {

// The engine's storage classes.
enum class StorageClass { Null, Integer, Real, Text, Blob };

// "NULL", "INTEGER", "REAL", "TEXT", "BLOB".
std::string_view storage_class_name(StorageClass storage);

using Blob = std::vector<std::uint8_t>;

// One bound parameter. Text and blob parameters either view bytes owned by
// the caller (alive for the call) or own them (values converted for binding).
class Param {
public:
    static Param null() { return Param(StorageClass::Null); }
    static Param integer(std::int64_t value);
    static Param real(double value);
    static Param text_view(std::string_view text);
    static Param text(std::string text);
    static Param blob_view(std::span<const std::uint8_t> bytes);

    StorageClass storage() const { return storage_; }
    std::int64_t as_integer() const { return integer_; }
    double as_real() const { return real_; }
    // Text or blob bytes.
    std::string_view bytes() const { return owned_ ? std::string_view(owned_text_) : view_; }

private:
    explicit Param(StorageClass storage) : storage_(storage) {}

    StorageClass storage_;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string_view view_;
    std::string owned_text_;
    bool owned_ = false;
};

inline Param to_param(std::nullptr_t) { return Param::null(); }
inline Param to_param(std::nullopt_t) { return Param::null(); }
inline Param to_param(bool value) { return Param::integer(value ? 1 : 0); }
template <std::integral T>
    requires(!std::same_as<T, bool>)
Param to_param(T value) {
    return Param::integer(static_cast<std::int64_t>(value));
}
template <std::floating_point T>
Param to_param(T value) {
    return Param::real(static_cast<double>(value));
}
inline Param to_param(std::string_view text) { return Param::text_view(text); }
inline Param to_param(const std::string& text) { return Param::text_view(text); }
inline Param to_param(const char* text) { return text ? Param::text_view(text) : Param::null(); }
inline Param to_param(std::span<const std::uint8_t> bytes) { return Param::blob_view(bytes); }
inline Param to_param(const Blob& bytes) { return Param::blob_view(bytes); }
inline Param to_param(const Param& param) { return param; }
template <class T>
Param to_param(const std::optional<T>& value) {
    if (!value) return Param::null();
    return to_param(*value);
}

// One value of a result row, copied out of the engine.
class Value {
public:
    Value() = default;
    static Value integer(std::int64_t value);
    static Value real(double value);
    static Value text(std::string text);
    static Value blob(std::string bytes);

    StorageClass storage() const { return storage_; }
    bool is_null() const { return storage_ == StorageClass::Null; }
    std::int64_t as_integer() const { return integer_; }
    double as_real() const { return real_; }
    // Text or blob bytes.
    std::string_view bytes() const { return bytes_; }

private:
    StorageClass storage_ = StorageClass::Null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string bytes_;
};

// "mismatched types; type `<type>` (as SQL type `<sql type>`) is not
// compatible with SQL type `<storage class found>`"
std::string mismatched_types(std::string_view type_name, std::string_view sql_type, StorageClass found);
// "unexpected null; try decoding as an optional"
std::string unexpected_null();

template <class T>
struct Decode;  // static std::expected<T, std::string> decode(const Value&);

template <>
struct Decode<std::string> {
    // TEXT only, and it must be valid UTF-8.
    static std::expected<std::string, std::string> decode(const Value& value);
};

template <>
struct Decode<std::int64_t> {
    static std::expected<std::int64_t, std::string> decode(const Value& value);
};

template <>
struct Decode<int> {
    // INTEGER within the range of int.
    static std::expected<int, std::string> decode(const Value& value);
};

template <>
struct Decode<bool> {
    // INTEGER: zero is false, anything else true.
    static std::expected<bool, std::string> decode(const Value& value);
};

template <>
struct Decode<double> {
    // REAL, or INTEGER widened.
    static std::expected<double, std::string> decode(const Value& value);
};

template <>
struct Decode<Blob> {
    // BLOB, or the bytes of TEXT.
    static std::expected<Blob, std::string> decode(const Value& value);
};

template <class T>
struct Decode<std::optional<T>> {
    static std::expected<std::optional<T>, std::string> decode(const Value& value) {
        if (value.is_null()) return std::optional<T>();
        auto inner = Decode<T>::decode(value);
        if (!inner) return std::unexpected(std::move(inner).error());
        return std::optional<T>(std::move(*inner));
    }
};

// Whether `text` is well-formed UTF-8; on failure `message` describes where.
bool is_valid_utf8(std::string_view text, std::string* message = nullptr);

}  // namespace velmaris::database::sql
