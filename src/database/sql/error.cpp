/*
 * Builds the access layer's errors: each factory fixes the kind, the engine code (non-zero only
 * for Database), the bare message and the displayed text, so text() is formatted once at
 * construction. is_transient and to_core read only the kind and code, and to_core maps onto the
 * program-wide error kinds while keeping the displayed text.
 */
#include "database/sql/error.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace velmaris::database::sql {

Error::Error(ErrorKind kind, int code, std::string message, std::string text)
    : kind_(kind), code_(code), message_(std::move(message)), text_(std::move(text)) {}

Error Error::configuration(std::string message) {
    auto text = "error with configuration: " + message;
    return Error(ErrorKind::Configuration, 0, std::move(message), std::move(text));
}

Error Error::io(std::string message) {
    auto text = "error communicating with database: " + message;
    return Error(ErrorKind::Io, 0, std::move(message), std::move(text));
}

Error Error::database(int code, std::string engine_message) {
    auto text = fmt::format("error returned from database: (code: {}) {}", code, engine_message);
    return Error(ErrorKind::Database, code, std::move(engine_message), std::move(text));
}

Error Error::row_not_found() {
    std::string text = "no rows returned by a query that expected to return at least one row";
    // Kinds with a fixed text, here and in ColumnIndex, PoolTimedOut and PoolClosed, hold the same
    // string as message and text.
    return Error(ErrorKind::RowNotFound, 0, text, text);
}

Error Error::column_not_found(std::string_view name) {
    return Error(ErrorKind::ColumnNotFound, 0, std::string(name), fmt::format("no column found for name: {}", name));
}

Error Error::column_index(std::size_t index, std::size_t length) {
    auto text = fmt::format("column index out of bounds: the len is {}, but the index is {}", length, index);
    return Error(ErrorKind::ColumnIndex, 0, text, text);
}

Error Error::column_decode(std::string_view column, std::string_view message) {
    return Error(ErrorKind::ColumnDecode, 0, std::string(message),
                 fmt::format("error occurred while decoding column \"{}\": {}", column, message));
}

Error Error::pool_timed_out() {
    std::string text = "pool timed out while waiting for an open connection";
    return Error(ErrorKind::PoolTimedOut, 0, text, text);
}

Error Error::protocol(std::string message) {
    auto text = "encountered unexpected or invalid data: " + message;
    return Error(ErrorKind::Protocol, 0, std::move(message), std::move(text));
}

Error Error::pool_closed() {
    std::string text = "attempted to acquire a connection on a closed pool";
    return Error(ErrorKind::PoolClosed, 0, text, text);
}

Error Error::migrate(std::string message) {
    std::string text = message;
    return Error(ErrorKind::Migrate, 0, std::move(message), std::move(text));
}

Error Error::refused(std::string message) {
    std::string text = message;
    return Error(ErrorKind::Refused, 0, std::move(message), std::move(text));
}

bool Error::is_transient() const {
    if (kind_ == ErrorKind::PoolTimedOut) return true;
    if (kind_ != ErrorKind::Database) return false;
    // The low byte of an extended code is its primary code: the busy-snapshot code 517 masks to 5,
    // SQLITE_BUSY, and counts as transient.
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

core::Error Error::to_core() const {
    core::ErrorKind kind = core::ErrorKind::Failed;
    // Only the first matching check counts, so a transient error is Retryable before anything
    // else; every unlisted kind stays Failed.
    if (is_transient()) {
        kind = core::ErrorKind::Retryable;
    } else if (kind_ == ErrorKind::RowNotFound) {
        kind = core::ErrorKind::NotFound;
    } else if (kind_ == ErrorKind::Refused) {
        kind = core::ErrorKind::InvalidInput;
    }
    // Only the displayed text and mapped kind pass on; the engine code and bare message are
    // dropped.
    return core::Error(text_, kind);
}

}  // namespace velmaris::database::sql
