// One row of a query result, copied out of the engine so that it outlives the
// statement. Columns are found by exact name (the first one of that name) or
// by position; typed reads go through Decode<T> (value.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql/error.hpp"
#include "database/sql/value.hpp"

namespace velmaris::database::sql {

class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

    std::size_t size() const { return values_.size(); }
    const std::vector<std::string>& column_names() const { return *names_; }

    // "no column found for name: <name>"
    Result<const Value*> find(std::string_view name) const;
    // "column index out of bounds: …"
    Result<const Value*> at(std::size_t index) const;

    template <class T>
    Result<T> get(std::string_view name) const {
        auto value = find(name);
        if (!value) return fail(std::move(value).error());
        return decode_as<T>(**value, name);
    }

    template <class T>
    Result<T> get(std::size_t index) const {
        auto value = at(index);
        if (!value) return fail(std::move(value).error());
        return decode_as<T>(**value, (*names_)[index]);
    }

    // Decodes one value of this row, wrapping a failure as a column decode
    // error for `column`.
    template <class T>
    static Result<T> decode_as(const Value& value, std::string_view column) {
        auto decoded = Decode<T>::decode(value);
        if (!decoded) return fail(Error::column_decode(column, decoded.error()));
        return std::move(*decoded);
    }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<Value> values_;
};

}  // namespace velmaris::database::sql
