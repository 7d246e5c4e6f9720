// The cleaning configuration: row '1' of `cleaning_config`, read with
// defaults when the row is missing and written by one upsert. Values are
// stored as given; the loader only gives an empty model name its default.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "records/command_args.hpp"

namespace velmaris::transcript_cleaning::config {

inline constexpr std::string_view kDefaultModel = "qwen2.5:3b";

records::CleaningConfig default_config();
core::Result<records::CleaningConfig> load_config(const database::sql::Pool& pool);
core::Status save_config(const database::sql::Pool& pool, const records::CleaningConfig& config);

}  // namespace velmaris::transcript_cleaning::config
