// What every library and settings command shares: its log target, the pool
// of AppState, the token flag of the first log line, and the way a database
// error becomes the command's error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/result.hpp"
#include "database/sql/error.hpp"
#include "database/sql/pool.hpp"
#include "framework/invocation.hpp"

namespace velmaris::api {

inline constexpr std::string_view kTarget = "app_lib::api::api";

// The connection pool of the managed AppState (the framework's error when
// the database set-up has not placed it yet).
core::Result<database::sql::Pool> state_pool(framework::Invocation& inv);

// Reads the optional `authToken` and answers "true" or "false" for the log;
// the token itself is never kept or logged.
core::Result<std::string_view> token_flag(framework::Invocation& inv);

// The access layer's error as the command's error text, unchanged or after a phrase.
inline core::Error db_error(const database::sql::Error& error) { return core::Error(error.text()); }
inline core::Error db_error(std::string_view phrase, const database::sql::Error& error) {
    return core::Error(fmt::format("{}{}", phrase, error.text()));
}

// An optional text as the log shows it: Some("x") or None.
std::string optional_for_log(const std::optional<std::string>& value);

// An address as the log may show it: user information and query left out
// ("http://***@host:11434/api?***"), since either may carry a credential.
std::string url_for_log(std::string_view url);

// Code points of UTF-8 text (an invalid byte counts as one).
std::size_t character_count(std::string_view text);
// The first `count` code points of the text, cut on a character boundary.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace velmaris::api
