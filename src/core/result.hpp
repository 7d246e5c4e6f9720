// Errors are values. Every fallible operation returns Result<T>; the error
// carries the readable text that may cross the command bridge unchanged, plus
// a kind that tells a caller whether trying again can help.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace velmaris::core {

enum class ErrorKind {
    Failed,        // the operation failed; retrying the same input will fail again
    NotFound,      // the thing asked for does not exist
    InvalidInput,  // the caller's input was refused
    Retryable,     // a transient failure (network, busy database); may succeed later
    Cancelled,     // the operation was stopped before it finished
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Failed;

    Error() = default;
    explicit Error(std::string text, ErrorKind k = ErrorKind::Failed)
        : message(std::move(text)), kind(k) {}

    // "Failed to open file: " + cause, keeping the cause's kind.
    [[nodiscard]] Error prefixed(std::string_view prefix) const {
        return Error(std::string(prefix) + message, kind);
    }

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// A result without a value.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Failed) {
    return std::unexpected<Error>(Error(std::move(message), kind));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

inline Status ok() { return {}; }

}  // namespace velmaris::core

// Unwraps a Result inside a function that itself returns a Result, passing the
// error on unchanged. Uses a GNU statement expression (g++ and clang).
#define VEL_TRY(...)                                                              \
    ({                                                                            \
        auto&& vel_try_result_ = (__VA_ARGS__);                                   \
        if (!vel_try_result_) return ::std::unexpected(std::move(vel_try_result_).error()); \
        std::move(vel_try_result_).value();                                       \
    })

// Same for a Status (Result<void>).
#define VEL_TRY_STATUS(...)                                                       \
    do {                                                                          \
        auto&& vel_try_status_ = (__VA_ARGS__);                                   \
        if (!vel_try_status_) return ::std::unexpected(std::move(vel_try_status_).error()); \
    } while (0)
