// The prompt overrides that the page keeps in its store file
// `prompts-cache.json` (under `cachedPrompts`) and hands over after each
// synchronisation. Held in memory only: the core reads the page's file lazily
// at the first lookup (and again after a clear, or while no valid file was
// found) and never writes it.
//
// Thread-safety: every function may be called from any thread. The record is
// behind a reader-writer lock; the file is read with no lock held, so two
// lookups may both read it and the first to store wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "records/notification_records.hpp"

namespace velmaris::prompts {

inline constexpr std::uint32_t kPromptsCacheVersion = 2;

using records::CachedPrompts;

void set_cache_path(const std::filesystem::path& path);
// Fills the cache from the file when it is empty; failures are logged only.
void load_cache();
// Validates a bare record (JSON text) and replaces the held one.
core::Status save_cache(std::string_view json);
// After load_cache(): the held record's latestVersion.
std::optional<std::string> cached_version();
void clear_cache();

// The cached text of a key in a language, when one is held.
std::optional<std::string> cached_text(std::string_view key, std::string_view language);
// Whether the held record has a non-empty map for the key.
bool has_languages(std::string_view key);

// Tests: forget the path and the record.
void reset_for_tests();

}  // namespace velmaris::prompts

