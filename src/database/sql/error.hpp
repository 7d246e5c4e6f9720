// The error value of the SQL access layer. Every operation of the layer (and
// of the database manager and migration run above it) fails with one of
// these; its text is what callers log or pass on behind their own
// "Failed to …" phrase.
//
//   kind              text
//   Configuration     "error with configuration: <message>"
//   Io                "error communicating with database: <message>"
//   Database          "error returned from database: (code: <extended code>) <engine message>"
//   RowNotFound       "no rows returned by a query that expected to return at least one row"
//   ColumnNotFound    "no column found for name: <name>"
//   ColumnIndex       "column index out of bounds: the len is <len>, but the index is <index>"
//   ColumnDecode      "error occurred while decoding column \"<name>\": <message>"
//   PoolTimedOut      "pool timed out while waiting for an open connection"
//   PoolClosed        "attempted to acquire a connection on a closed pool"
//   Protocol          "encountered unexpected or invalid data: <message>"
//   Migrate, Refused  the message itself, with no prefix
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::database::sql {

enum class ErrorKind {
    Configuration,
    Io,
    Database,
    RowNotFound,
    ColumnNotFound,
    ColumnIndex,
    ColumnDecode,
    PoolTimedOut,
    PoolClosed,
    Protocol,
    Migrate,
    Refused,  // refused before anything was changed
};

class Error {
public:
    static Error configuration(std::string message);
    static Error io(std::string message);
    // `code` is the engine's extended result code.
    static Error database(int code, std::string engine_message);
    static Error row_not_found();
    static Error column_not_found(std::string_view name);
    static Error column_index(std::size_t index, std::size_t length);
    static Error column_decode(std::string_view column, std::string_view message);
    static Error pool_timed_out();
    static Error pool_closed();
    static Error protocol(std::string message);
    static Error migrate(std::string message);
    static Error refused(std::string message);

    ErrorKind kind() const { return kind_; }
    // The engine's extended result code for Database errors, else 0.
    int code() const { return code_; }
    // The displayed text (see the table above).
    const std::string& text() const { return text_; }
    // The part after the kind's prefix (the engine's message for Database).
    const std::string& message() const { return message_; }

    // True for the engine's busy and locked results and for a pool time-out:
    // the same call may succeed later.
    bool is_transient() const;

    core::Error to_core() const;
    // Lets VEL_TRY pass an access-layer error out of a function that returns
    // a core::Result.
    operator core::Error() const { return to_core(); }

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(ErrorKind kind, int code, std::string message, std::string text);

    ErrorKind kind_;
    int code_;
    std::string message_;
    std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace velmaris::database::sql
