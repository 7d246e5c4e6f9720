/*
 * Wraps SQLite prepared statements. prepare compiles one statement, bind attaches parameters, step
 * and read_row copy results out row by row, and reset readies the statement for its next use.
 * StatementCache keeps statements per exact SQL text in least-recently-used order. A list owns the
 * entries, and a hash map of views into each entry's text points at them for lookup. Failures
 * become access-layer errors built from the connection's last error.
 */
#include "database/sql/statement.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace velmaris::database::sql {

Error last_error(sqlite3* db) {
    // A null handle has no error state to read, so it is reported as SQLITE_NOMEM.
    if (db == nullptr) return Error::database(SQLITE_NOMEM, "out of memory");
    return Error::database(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

Result<std::unique_ptr<Statement>> Statement::prepare(sqlite3* db, std::string_view sql, bool persistent,
                                                      std::string_view* rest) {
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused, as cached ones
    // are.
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &handle, &tail);
    if (rc != SQLITE_OK) return fail(last_error(db));
    // tail points inside `sql`, so its offset gives the unparsed rest: for "SELECT 1; SELECT 2"
    // the rest is " SELECT 2".
    if (rest) *rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view();
    // SQLite reports success with a null handle when the text holds no statement.
    if (handle == nullptr) return std::unique_ptr<Statement>();
    return std::unique_ptr<Statement>(new Statement(db, handle));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

std::string_view Statement::sql() const {
    const char* text = sqlite3_sql(statement_);
    return text ? std::string_view(text) : std::string_view();
}

Status Statement::bind(std::span<const Param> params) {
    // The count must match exactly: a statement with two placeholders given three params fails
    // before anything is bound.
    const int expected = sqlite3_bind_parameter_count(statement_);
    if (static_cast<std::size_t>(expected) != params.size())
        return fail(Error::protocol(
            fmt::format("the statement expects {} parameters but {} were given", expected, params.size())));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i) + 1;
        const Param& param = params[i];
        int rc = SQLITE_OK;
        switch (param.storage()) {
            case StorageClass::Null: rc = sqlite3_bind_null(statement_, index); break;
            case StorageClass::Integer: rc = sqlite3_bind_int64(statement_, index, param.as_integer()); break;
            case StorageClass::Real: rc = sqlite3_bind_double(statement_, index, param.as_real()); break;
            case StorageClass::Text: {
                const auto bytes = param.bytes();
                // The bytes outlive the call that binds them; reset() drops
                // the binding before they go away.
                rc = sqlite3_bind_text64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            case StorageClass::Blob: {
                const auto bytes = param.bytes();
                rc = sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
                break;
            }
        }
        // Binding stops at the first failure; bindings made before it stay until reset().
        if (rc != SQLITE_OK) return fail(last_error(db_));
    }
    return {};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(last_error(db_));
}

Row Statement::read_row() {
    const int count = sqlite3_column_count(statement_);
    // A schema change may re-prepare the statement with other columns, so the
    // cached names are checked against the current ones once per execution.
    if (!names_checked_) {
        // The cached names count as current only if the count matches and every name matches in
        // order; otherwise they are rebuilt.
        bool current = names_ && names_->size() == static_cast<std::size_t>(count);
        for (int i = 0; current && i < count; ++i) current = (*names_)[i] == sqlite3_column_name(statement_, i);
        if (!current) names_.reset();
        names_checked_ = true;
    }
    if (!names_) {
        // Rows from one execution share this vector; a rebuild leaves rows already returned
        // holding the old one.
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve(count);
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(statement_, i);
            names->emplace_back(name ? name : "");
        }
        names_ = std::move(names);
    }
    std::vector<Value> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(statement_, i)) {
            case SQLITE_INTEGER: values.push_back(Value::integer(sqlite3_column_int64(statement_, i))); break;
            case SQLITE_FLOAT: values.push_back(Value::real(sqlite3_column_double(statement_, i))); break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
                const int size = sqlite3_column_bytes(statement_, i);
                // The byte count, not a terminator, sets the length, so embedded zero bytes are
                // kept; a null pointer falls back to an empty string.
                values.push_back(Value::text(std::string(text ? text : "", static_cast<std::size_t>(size))));
                break;
            }
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, i));
                const int size = sqlite3_column_bytes(statement_, i);
                values.push_back(Value::blob(std::string(data ? data : "", static_cast<std::size_t>(size))));
                break;
            }
            // SQLITE_NULL, the remaining column type, becomes a default-constructed Value.
            default: values.emplace_back(); break;
        }
    }
    return Row(names_, std::move(values));
}

void Statement::reset() {
    // Clearing the flag makes the next read_row recheck the column names.
    names_checked_ = false;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement* StatementCache::find(std::string_view sql) {
    const auto found = index_.find(sql);
    if (found == index_.end()) return nullptr;
    // splice relinks the node without copying it, so the iterator in index_ and the string_view
    // key into its sql stay valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->statement.get();
}

Statement* StatementCache::insert(std::string sql, std::unique_ptr<Statement> statement,
                                  std::unique_ptr<Statement>& uncached) {
    // With capacity 0 the caller's `uncached` owns the statement, and the returned pointer lives
    // only as long as the caller keeps it.
    if (capacity_ == 0) {
        uncached = std::move(statement);
        return uncached.get();
    }
    if (entries_.size() >= capacity_) {
        // The key views the entry's own text, so it is erased before the entry is popped. With
        // capacity 2 holding A and B, B least recent, inserting C evicts B.
        index_.erase(entries_.back().sql);
        entries_.pop_back();
    }
    entries_.push_front(Entry{std::move(sql), std::move(statement)});
    index_.emplace(entries_.front().sql, entries_.begin());
    return entries_.front().statement.get();
}

void StatementCache::clear() {
    index_.clear();
    entries_.clear();
}

}  // namespace velmaris::database::sql
