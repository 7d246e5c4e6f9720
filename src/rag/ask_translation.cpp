/*
 * Translates an ask answer after it is built: the reply text, and the rewritten notes when
 * present, each get their own decision. The decision comes from the text's detected language, the
 * language detected in the user's message and the app language. It either leaves the text alone,
 * mirrors it into a named language, or translates it into the app language. Settings that give no
 * translation arguments skip all of this. A failed translation logs a warning and leaves that text
 * as it was.
 */
#include <variant>

#include "api/api_support.hpp"
#include "core/log.hpp"
#include "rag/ask_velm.hpp"
#include "translation/language.hpp"
#include "translation/translation.hpp"

namespace velmaris::rag {
namespace {

constexpr std::string_view kTarget = "app_lib::rag::ask_velm";

using Translate = core::Result<std::string> (*)(const net::HttpClient&, summary::LlmProvider, std::string_view,
                                                std::string_view, std::string_view, std::string_view);

// One text through the decision table; `field` names it in the log.
void translate_field(std::string& text, std::string_view field, Translate translate,
                     const std::optional<std::string>& message_language, std::string_view app_language,
                     const translation::TranslationArgs& args, const net::HttpClient& client) {
    // Detection runs per text, so the reply and the notes can reach different decisions.
    const auto detected = translation::detect_language(text);
    const auto decision = translation::target_language_if_different(message_language, detected, app_language);
    if (std::holds_alternative<translation::Passthrough>(decision)) {
        core::log::info(kTarget, "[Translation] passthrough — {} (dm={}, dr={}, app={})", field,
                        api::optional_for_log(message_language), api::optional_for_log(detected), app_language);
        return;
    }
    const auto* mirror = std::get_if<translation::Mirror>(&decision);
    // A mirror names its own target; the remaining non-passthrough case translates into the app
    // language.
    const std::string target = mirror ? mirror->language : std::string(app_language);
    auto translated = translate(client, args.provider, args.model, args.api_key, text, target);
    if (translated) {
        text = std::move(*translated);
    } else if (mirror) {
        core::log::warn(kTarget, "[Translation] {} mirror({}) failed: {} — keeping original", field, target,
                        translated.error().message);
    } else {
        core::log::warn(kTarget, "[Translation] {} normalize failed: {} — keeping original", field,
                        translated.error().message);
    }
}

}  // namespace

void translate_answer(records::AskVelmResponse& answer, const std::optional<std::string>& message_language,
                      std::string_view app_language, const database::repositories::SettingsRecord& settings,
                      const net::HttpClient& client) {
    // Arguments are derived once and shared by both fields; without them neither field is touched.
    auto args = translation::translation_args_from_settings(settings);
    if (!args) {
        core::log::warn(kTarget, "[Translation] could not derive translation args from settings: {} — skipping",
                        args.error().message);
        return;
    }
    translate_field(answer.content, "content", &translation::translate_text, message_language, app_language, *args,
                    client);
    // Notes go through the markdown translator rather than the plain-text one used for the reply.
    if (answer.modified_notes)
        translate_field(*answer.modified_notes, "modified_notes", &translation::translate_markdown, message_language,
                        app_language, *args, client);
}

}  // namespace velmaris::rag
