/*
 * Builds the parameters a statement binds and the values a result row holds, and turns row values
 * back into C++ types. Param and Value are filled by static factories that each set the storage
 * class and one payload field. Each Decode<T>::decode checks the storage class first and then
 * converts. On a mismatch it hands the value to refuse, which tells a NULL apart from a wrong
 * class. Text decoding adds a UTF-8 check, so a TEXT column holding malformed bytes comes back as
 * an error message rather than a string.
 */
#include "database/sql/value.hpp"

#include <limits>

#include <fmt/format.h>

namespace velmaris::database::sql {

std::string_view storage_class_name(StorageClass storage) {
    switch (storage) {
        case StorageClass::Null: return "NULL";
        case StorageClass::Integer: return "INTEGER";
        case StorageClass::Real: return "REAL";
        case StorageClass::Text: return "TEXT";
        case StorageClass::Blob: return "BLOB";
    }
    // Reached only for a value outside the five enumerators, for example one cast from an integer;
    // such a value is named as NULL.
    return "NULL";
}

Param Param::integer(std::int64_t value) {
    Param p(StorageClass::Integer);
    p.integer_ = value;
    return p;
}

Param Param::real(double value) {
    Param p(StorageClass::Real);
    p.real_ = value;
    return p;
}

Param Param::text_view(std::string_view text) {
    Param p(StorageClass::Text);
    // Only the view is kept and owned_ stays false, so bytes() reads view_ and the caller's text
    // must outlive the Param.
    p.view_ = text;
    return p;
}

Param Param::text(std::string text) {
    Param p(StorageClass::Text);
    p.owned_text_ = std::move(text);
    // The view is built from owned_text_ inside bytes() on each call, so a copied or moved Param
    // reads its own string and not the source's.
    p.owned_ = true;
    return p;
}

Param Param::blob_view(std::span<const std::uint8_t> bytes) {
    Param p(StorageClass::Blob);
    // The blob bytes are reinterpreted as chars without copying, so blob and text params share
    // view_ and the same bytes() path, and the span's storage must outlive the Param.
    p.view_ = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
}

Value Value::integer(std::int64_t value) {
    Value v;
    v.storage_ = StorageClass::Integer;
    v.integer_ = value;
    return v;
}

Value Value::real(double value) {
    Value v;
    v.storage_ = StorageClass::Real;
    v.real_ = value;
    return v;
}

Value Value::text(std::string text) {
    Value v;
    v.storage_ = StorageClass::Text;
    v.bytes_ = std::move(text);
    return v;
}

Value Value::blob(std::string bytes) {
    Value v;
    v.storage_ = StorageClass::Blob;
    v.bytes_ = std::move(bytes);
    return v;
}

std::string mismatched_types(std::string_view type_name, std::string_view sql_type, StorageClass found) {
    return fmt::format("mismatched types; type `{}` (as SQL type `{}`) is not compatible with SQL type `{}`",
                       type_name, sql_type, storage_class_name(found));
}

std::string unexpected_null() { return "unexpected null; try decoding as an optional"; }

bool is_valid_utf8(std::string_view text, std::string* message) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        char32_t code = 0;
        // A byte below 0x80 is a whole one-byte character and needs no further checks.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        }
        // A sequence cut off by the end of the text fails here: a three-byte lead at the last
        // index gives i + 3 > size.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = bytes[i + k];
            valid = (next & 0xc0) == 0x80;
            // Payload bits accumulate six at a time: for E2 82 AC the value goes 0x2, then 0x82,
            // then 0x20ac.
            code = (code << 6) | (next & 0x3f);
        }
        if (valid) {
            // Overlong forms, surrogates and values past U+10FFFF.
            valid = !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                    !(code >= 0xd800 && code <= 0xdfff) && code <= 0x10ffff;
        }
        if (!valid) {
            // The offset reported is the lead byte's, not that of the faulty continuation byte.
            if (message) *message = fmt::format("invalid utf-8 sequence starting at byte {}", i);
            return false;
        }
        i += length;
    }
    return true;
}

namespace {

template <class T>
std::expected<T, std::string> refuse(const Value& value, std::string_view type_name, std::string_view sql_type) {
    // NULL is tested first, so decoding NULL into a non-optional type yields the hint to use an
    // optional rather than a type mismatch.
    if (value.is_null()) return std::unexpected(unexpected_null());
    return std::unexpected(mismatched_types(type_name, sql_type, value.storage()));
}

}  // namespace

std::expected<std::string, std::string> Decode<std::string>::decode(const Value& value) {
    if (value.storage() != StorageClass::Text) return refuse<std::string>(value, "std::string", "TEXT");
    std::string message;
    // Only TEXT reaches the UTF-8 check; the failure text from is_valid_utf8 becomes the error as
    // it stands.
    if (!is_valid_utf8(value.bytes(), &message)) return std::unexpected(std::move(message));
    return std::string(value.bytes());
}

std::expected<std::int64_t, std::string> Decode<std::int64_t>::decode(const Value& value) {
    if (value.storage() != StorageClass::Integer) return refuse<std::int64_t>(value, "std::int64_t", "INTEGER");
    return value.as_integer();
}

std::expected<int, std::string> Decode<int>::decode(const Value& value) {
    if (value.storage() != StorageClass::Integer) return refuse<int>(value, "int", "INTEGER");
    const auto number = value.as_integer();
    // For example 3000000000 is above 2147483647 and is refused rather than truncated.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::unexpected(fmt::format("integer {} is out of range for `int`", number));
    return static_cast<int>(number);
}

std::expected<bool, std::string> Decode<bool>::decode(const Value& value) {
    // "BOOLEAN" appears only in the error text; any nonzero integer, such as -1, decodes as true.
    if (value.storage() != StorageClass::Integer) return refuse<bool>(value, "bool", "BOOLEAN");
    return value.as_integer() != 0;
}

std::expected<double, std::string> Decode<double>::decode(const Value& value) {
    if (value.storage() == StorageClass::Real) return value.as_real();
    // Integers are widened, so magnitudes above 2^53 can lose precision.
    if (value.storage() == StorageClass::Integer) return static_cast<double>(value.as_integer());
    return refuse<double>(value, "double", "REAL");
}

std::expected<Blob, std::string> Decode<Blob>::decode(const Value& value) {
    // TEXT is accepted too and its bytes are copied without any UTF-8 check.
    if (value.storage() != StorageClass::Blob && value.storage() != StorageClass::Text)
        return refuse<Blob>(value, "Blob", "BLOB");
    const auto bytes = value.bytes();
    return Blob(bytes.begin(), bytes.end());
}

}  // namespace velmaris::database::sql
