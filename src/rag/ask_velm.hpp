// The assistant command behind the page's chat about a meeting: classifies
// the message, then answers a question from the transcript chunks, returns
// rewritten or edited notes, drafts a task, offers the notes stored before
// the last chat change or regeneration, or asks the user to choose. It
// writes nothing; the page applies returned notes.
//
//   auto answer = rag::ask_velm(pool, request);   // AskVelmResponse or the page's error text
//
// Blocks the calling thread (database, search, one model call, and the
// answer translation when the translation layer is on). Log target:
// app_lib::rag::ask_velm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/repositories/setting.hpp"
#include "database/sql/pool.hpp"
#include "net/http_client.hpp"
#include "rag/intent.hpp"
#include "rag/pipeline.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::rag {

core::Result<records::AskVelmResponse> ask_velm(const database::sql::Pool& pool, const records::AskVelmRequest& request);

// The answer to a forced intent outside the four names.
records::AskVelmResponse clarify_response(std::string_view app_language, const IntentClassification& classification);
// The three choices, labelled in the app language.
std::vector<records::ClarifyOption> clarify_options(std::string_view app_language);

// A model-call error as the ask command's page text.
std::string user_facing_error(const RagError& error);

// Brings the answer text and any rewritten notes into the message's
// language (or the app language); every failure keeps the text as it was.
void translate_answer(records::AskVelmResponse& answer, const std::optional<std::string>& message_language,
                      std::string_view app_language, const database::repositories::SettingsRecord& settings,
                      const net::HttpClient& client);

}  // namespace velmaris::rag
