/*
 * Maps a language code and a clarify intent to its display label from a fixed table, falling back
 * to English.
 */
#include "translation/clarify_labels.hpp"

#include <map>

#include "core/log.hpp"

namespace velmaris::translation {
namespace {

constexpr std::string_view kTarget = "translation";

using Labels = std::map<std::string, std::string, std::less<>>;

const std::map<std::string, Labels, std::less<>>& clarify_labels() {
    // The table is built on the first call by an immediately invoked lambda, and C++ static
    // initialisation runs that lambda once even with concurrent callers.
    static const std::map<std::string, Labels, std::less<>> table = [] {
        std::map<std::string, Labels, std::less<>> t;
        auto add = [&](const char* language, const char* question, const char* notes, const char* task) {
            // Assigning replaces the whole entry, so a language added twice keeps only its last
            // labels.
            t[language] = {{"question", question}, {"notes_modification", notes}, {"task", task}};
        };
        add("en", "Answer a question", "Update Notes", "Draft an email or task");
        add("es", "Responder una pregunta", "Actualizar notas", "Redactar un correo o una tarea");
        add("fr", "Répondre à une question", "Mettre à jour les notes", "Rédiger un e-mail ou une tâche");
        add("de", "Eine Frage beantworten", "Notizen aktualisieren", "E-Mail oder Aufgabe entwerfen");
        add("pt", "Responder a uma pergunta", "Atualizar notas", "Redigir um e-mail ou tarefa");
        add("it", "Rispondi a una domanda", "Aggiorna le note", "Scrivi un'email o un'attività");
        add("ru", "Ответить на вопрос", "Обновить заметки", "Составить письмо или задачу");
        add("zh-Hans", "回答问题", "更新笔记", "起草邮件或任务");
        add("zh-Hant", "回答問題", "更新筆記", "草擬電子郵件或任務");
        add("ja", "質問に答える", "ノートを更新する", "メールやタスクを作成する");
        add("ko", "질문에 답하기", "노트 업데이트", "이메일 또는 작업 초안 작성");
        return t;
    }();
    return table;
}

}  // namespace

// Lookups are exact map matches; std::less<> lets string_view keys search without building a
// string.
std::string clarify_label(std::string_view language, std::string_view intent) {
    const auto& table = clarify_labels();
    const auto& english = table.find("en")->second;  // the table always holds "en"
    const auto entry = table.find(language);
    // An unknown language uses the English labels without a warning; only a missing intent is
    // logged.
    const auto& labels = entry == table.end() ? english : entry->second;
    if (auto found = labels.find(intent); found != labels.end()) return found->second;
    // The language exists but lacks this intent, so the English label is used and a warning is
    // logged.
    if (auto found = english.find(intent); found != english.end()) {
        core::log::warn(kTarget, "[Translation] CLARIFY_LABELS missing intent '{}' for lang '{}', using English fallback",
                        intent, language);
        return found->second;
    }
    // An intent missing even from English gives an empty string.
    core::log::warn(kTarget,
                    "[Translation] CLARIFY_LABELS unknown intent '{}' (en fallback also missing); returning empty string",
                    intent);
    return {};
}

}  // namespace velmaris::translation
