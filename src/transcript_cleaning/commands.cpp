/*
 * Registers the page's four cleaning commands, each reading its arguments from the Invocation and
 * its settings through the state database pool. Re-cleaning reads a meeting's stored rows, cleans
 * them in batches of the configured size and writes each accepted correction back to its own row.
 * Batch cleaning forwards one batch sent by the page and lets the request's fields override the
 * stored model and dictionary.
 */
#include "transcript_cleaning/commands.hpp"

#include <limits>

#include "api/api_support.hpp"
#include "local_ai.hpp"
#include "transcript_cleaning/batch.hpp"
#include "transcript_cleaning/config.hpp"

namespace velmaris::transcript_cleaning {
namespace {

using framework::Invocation;

core::Result<records::CleaningConfig> get_config(Invocation& inv) {
    const auto pool = VEL_TRY(api::state_pool(inv));
    return config::load_config(pool);
}

core::Status save(Invocation& inv) {
    const auto data = VEL_TRY(inv.arg<records::CleaningConfig>("configData"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    return config::save_config(pool, data);
}

struct StoredSegment {
    std::string id;
    std::string text;
};

// Zero or below: the whole meeting is one batch.
std::size_t batch_length(std::int32_t configured) {
    // Example: 5 gives batches of 5; 0 or -3 gives SIZE_MAX, so the loop below makes a single
    // batch.
    return configured <= 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(configured);
}

core::Result<std::int64_t> reclean_meeting(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto language = VEL_TRY(inv.optional_arg<std::string>("language"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    const auto settings = VEL_TRY(config::load_config(pool));
    // Unlike clean_transcript_batch, a disabled configuration is an error here.
    if (!settings.enabled) return core::fail(core::Error("Transcript cleaning is disabled"));
    // Rows without a sequence_id sort after numbered ones (as 999999999), and ties are ordered by
    // audio start time.
    auto rows = pool.fetch_all(
        "SELECT id, COALESCE(sequence_id, 0) as seq, transcript FROM transcripts WHERE meeting_id = ? "
        "ORDER BY COALESCE(sequence_id, 999999999), audio_start_time ASC",
        meeting_id);
    if (!rows) return core::fail(api::db_error(rows.error()));
    std::vector<StoredSegment> stored;
    for (const auto& row : *rows) {
        auto id = row.get<std::string>(0);
        auto text = row.get<std::string>(2);
        // Any unreadable id or transcript aborts the whole command before anything is cleaned.
        if (!id || !text) return core::fail(api::db_error(id ? text.error() : id.error()));
        stored.push_back({std::move(*id), std::move(*text)});
    }
    const std::size_t size = batch_length(settings.batch_size);
    std::int64_t written = 0;
    // Stepping by min(size, remaining) keeps start from overflowing when size is SIZE_MAX.
    // Example: 12 rows with size 5 give batches starting at 0, 5 and 10, with counts 5, 5 and 2.
    for (std::size_t start = 0; start < stored.size(); start += std::min(size, stored.size() - start)) {
        const std::size_t count = std::min(size, stored.size() - start);
        // Each batch is sent without prior context and with the built-in prompt for the given
        // language.
        BatchInput input{{}, settings.model_name, std::nullopt, std::nullopt, settings.dictionary, language};
        // Indices are local to the batch (0 to count-1), so a reply index maps back to
        // stored[start + index].
        for (std::size_t p = 0; p < count; ++p) input.segments.push_back({p, stored[start + p].text});
        const auto cleaned =
            local_ai::run_with_meeting_privacy(pool, meeting_id, [&] { return clean_batch(input); });
        for (const auto& segment : cleaned) {
            // Indices outside this batch are ignored rather than written to another row.
            if (segment.index >= count) continue;
            // Keyed by the row's own id: sequence numbers may be missing or shared.
            auto changed = pool.execute("UPDATE transcripts SET cleaned_text = ? WHERE id = ? AND meeting_id = ?",
                                        segment.cleaned_text, stored[start + segment.index].id, meeting_id);
            // Counts only updates that changed a row, so the result is the number of rows written,
            // not the number of corrections received.
            if (changed && *changed > 0) ++written;
        }
    }
    return written;
}

core::Result<std::vector<records::CleanedSegment>> clean_transcript_batch(Invocation& inv) {
    auto request = VEL_TRY(inv.arg<records::BatchCleanRequest>("request"));
    const auto meeting_id = VEL_TRY(inv.optional_arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    auto settings = VEL_TRY(config::load_config(pool));
    // Disabled cleaning yields an empty list, so the page keeps the raw text.
    if (!settings.enabled) return std::vector<records::CleanedSegment>{};
    BatchInput input{std::move(request.segments),
                     request.model_name.value_or(settings.model_name),
                     std::move(request.system_prompt),
                     std::move(request.prior_context),
                     request.dictionary ? std::move(*request.dictionary) : std::move(settings.dictionary),
                     std::move(request.language)};
    // Without a meetingId, the privacy wrapper is given an empty meeting id.
    return local_ai::run_with_meeting_privacy(pool, meeting_id.value_or(""), [&] { return clean_batch(input); });
}

}  // namespace

// Stops at the first registration that fails and returns its error.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_get_cleaning_config", get_config));
    VEL_TRY_STATUS(registry.attach("api_save_cleaning_config", save));
    VEL_TRY_STATUS(registry.attach("api_reclean_meeting", reclean_meeting));
    VEL_TRY_STATUS(registry.attach("api_clean_transcript_batch", clean_transcript_batch));
    return core::ok();
}

}  // namespace velmaris::transcript_cleaning
