/*
 * Registers the commands that read and write the user's preferences through
 * UserPreferencesRepository, and each of them first fetches the database pool from the managed
 * AppState. Language, education levels and country are stored as text under fixed keys, while the
 * translation-layer switch has its own repository pair. Reading or setting the language also
 * updates the in-process language through set_current_language. Country input passes through
 * validate_country before it is stored.
 */
#include "lib/preference_commands.hpp"

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "state.hpp"

namespace velmaris::shell {
namespace {
using database::repositories::UserPreferencesRepository;
using framework::Invocation;

constexpr std::string_view kTarget = "app_lib";

// Fails when no AppState is managed under "state", and every command here passes that on as its
// own failure.
core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<AppState>("state"));
    return state->db_manager.pool();
}

// A stored language is applied to the in-process language on every read. A repository error and a
// missing row both answer an empty optional instead of failing.
core::Result<std::optional<std::string>> get_language_preference(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    auto stored = UserPreferencesRepository::get(pool, "language_preference");
    if (stored && *stored) {
        set_current_language(**stored);
        core::log::info(kTarget, "Retrieved language preference from DB: {}", **stored);
        return std::move(*stored);
    }
    core::log::info(kTarget, "Retrieved language preference: none (no DB row)");
    return std::optional<std::string>();
}

// The in-process language changes before the write, so a failed write leaves the current language
// changed while the stored value stays as it was.
core::Status set_language_preference(Invocation& inv) {
    const auto language = VEL_TRY(inv.arg<std::string>("language"));
    const auto pool = VEL_TRY(pool_of(inv));
    core::log::info(kTarget, "Setting language preference to: {}", language);
    set_current_language(language);
    if (auto stored = UserPreferencesRepository::set(pool, "language_preference", language); !stored)
        return core::fail("Failed to persist language preference: " + stored.error().text());
    core::log::info(kTarget, "Language preference set and persisted: {}", language);
    core::log::info(kTarget,
                    "StoneWisp LLM: language changed, model not loaded - skipping swap (loads lazily on first local "
                    "use)");
    return core::ok();
}

core::Result<bool> get_translation_layer_enabled(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    return UserPreferencesRepository::get_translation_layer_enabled(pool);
}

core::Status set_translation_layer_enabled(Invocation& inv) {
    const auto enabled = VEL_TRY(inv.arg<bool>("enabled"));
    const auto pool = VEL_TRY(pool_of(inv));
    return UserPreferencesRepository::set_translation_layer_enabled(pool, enabled);
}

// Unlike the language read, a repository error here fails with phrase followed by the error text;
// a missing row is a success holding an empty optional.
core::Result<std::optional<std::string>> read_text(Invocation& inv, std::string_view key, std::string_view phrase) {
    const auto pool = VEL_TRY(pool_of(inv));
    auto stored = UserPreferencesRepository::get(pool, key);
    if (!stored) return core::fail(std::string(phrase) + stored.error().text());
    return std::move(*stored);
}

core::Result<std::optional<std::string>> get_education_levels(Invocation& inv) {
    return read_text(inv, "education_levels", "Failed to read education levels: ");
}

// Levels are stored as received, with no check of their form.
core::Status set_education_levels(Invocation& inv) {
    const auto levels = VEL_TRY(inv.arg<std::string>("levels"));
    const auto pool = VEL_TRY(pool_of(inv));
    if (auto stored = UserPreferencesRepository::set(pool, "education_levels", levels); !stored)
        return core::fail("Failed to persist education levels: " + stored.error().text());
    core::log::info(kTarget, "Education levels set: {}", levels);
    return core::ok();
}

core::Result<std::optional<std::string>> get_country(Invocation& inv) {
    return read_text(inv, "country", "Failed to read country: ");
}

// Validation runs before the pool is fetched, so bad input fails with InvalidInput even without a
// database. The stored value is the normalised code, so " de " is stored as "DE".
core::Status set_country(Invocation& inv) {
    const auto input = VEL_TRY(inv.arg<std::string>("country"));
    const auto code = VEL_TRY(validate_country(input));
    const auto pool = VEL_TRY(pool_of(inv));
    if (auto stored = UserPreferencesRepository::set(pool, "country", code); !stored)
        return core::fail("Failed to persist country: " + stored.error().text());
    core::log::info(kTarget, "Country set: {}", code);
    return core::ok();
}

}  // namespace

// Trims, upper-cases and then requires exactly two bytes, both in A-Z. Examples: " us " gives
// "US"; "usa" fails with the untrimmed input quoted in the message; "   " fails as empty. Anything
// that is not in A-Z after upper-casing, such as digits or multi-byte characters, is rejected.
core::Result<std::string> validate_country(std::string_view input) {
    const auto trimmed = core::unicode::trim(input);
    if (trimmed.empty()) return core::fail("country must not be empty", core::ErrorKind::InvalidInput);
    auto code = core::unicode::to_upper(trimmed);
    const auto is_capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (code.size() == 2 && is_capital(code[0]) && is_capital(code[1])) return code;
    return core::fail("country must be ISO 3166-1 alpha-2; got " + core::debug_quoted(input),
                      core::ErrorKind::InvalidInput);
}

// Registration stops at the first failing attach, and the earlier commands stay attached.
core::Status attach_preference_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("get_language_preference", get_language_preference));
    VEL_TRY_STATUS(registry.attach("set_language_preference", set_language_preference));
    VEL_TRY_STATUS(registry.attach("get_translation_layer_enabled", get_translation_layer_enabled));
    VEL_TRY_STATUS(registry.attach("set_translation_layer_enabled", set_translation_layer_enabled));
    VEL_TRY_STATUS(registry.attach("get_education_levels", get_education_levels));
    VEL_TRY_STATUS(registry.attach("set_education_levels", set_education_levels));
    VEL_TRY_STATUS(registry.attach("get_country", get_country));
    VEL_TRY_STATUS(registry.attach("set_country", set_country));
    return core::ok();
}

}  // namespace velmaris::shell
