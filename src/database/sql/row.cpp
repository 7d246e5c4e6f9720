/*
 * Holds one result row as values plus a column-name vector shared with the other rows of the same
 * execution; lookups return pointers into the row or a column error.
 */
#include "database/sql/row.hpp"

namespace velmaris::database::sql {

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : names_(std::move(names)), values_(std::move(values)) {}

Result<const Value*> Row::find(std::string_view name) const {
    // Linear scan in column order, so with duplicate names the first one wins.
    for (std::size_t i = 0; i < names_->size(); ++i)
        if ((*names_)[i] == name) return &values_[i];
    return fail(Error::column_not_found(name));
}

Result<const Value*> Row::at(std::size_t index) const {
    if (index >= values_.size()) return fail(Error::column_index(index, values_.size()));
    return &values_[index];
}

}  // namespace velmaris::database::sql
