// The action-item fixture with the fake language-model providers configured
// as the user's OpenAI model, and a fake translator for the translation step.
#pragma once

#include "action_items/translation.hpp"
#include "action_items_fixture.hpp"
#include "database/repositories/setting.hpp"
#include "fakes/llm_providers.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::action_items::testing {

// Marks every string it is given, and records the paths of each walk.
class FakeTranslator final : public Translator {
public:
    // Returns the text followed by the target in brackets, or an error while fail_text is set.
    core::Result<std::string> translate_text(std::string_view text, std::string_view target,
                                             const ModelConfig&) override {
        if (fail_text) return core::fail(core::Error("translation service down"));
        return fmt::format("{} [{}]", text, target);
    }
    // Records every path it is given, then marks the strings at each path in its own copy of the
    // value and returns that copy.
    core::Result<core::Json> translate_json_paths(core::Json value, const std::vector<std::string>& paths,
                                                  std::string_view target, const ModelConfig&) override {
        walked_paths.insert(walked_paths.end(), paths.begin(), paths.end());
        for (const auto& path : paths) mark(value, path, target);
        return value;
    }
    std::vector<std::string> walked_paths;
    bool fail_text = false;

private:
    // Paths of the form "a[].b", "[].b" or "a[].b[].c".
    static void mark(core::Json& node, std::string_view path, std::string_view target) {
        if (path.empty()) {
            if (node.is_string()) node = fmt::format("{} [{}]", node.get<std::string>(), target);
            return;
        }
        if (path.starts_with("[].")) {
            if (node.is_array())
                for (auto& element : node) mark(element, path.substr(3), target);
            return;
        }
        const auto end = path.find_first_of("[.");
        const std::string key(path.substr(0, end));
        if (!node.is_object() || !node.contains(key)) return;
        mark(node[key], end == std::string_view::npos ? std::string_view() : path.substr(end), target);
    }
};

class ModelTest : public ActionItemsTest {
protected:
    // Saves the current provider endpoints and points them at the fake. It then stores an OpenAI
    // model and key so that the commands find a usable model.
    ModelTest() {
        saved_ = summary::provider_endpoints();
        summary::set_provider_endpoints(fake.endpoints());
        EXPECT_TRUE(database::repositories::SettingsRepository::save_model_config(pool(), "openai", "gpt-test",
                                                                                   "large-v3", std::nullopt));
        EXPECT_TRUE(database::repositories::SettingsRepository::save_api_key(pool(), "openai", "sk-test"));
    }
    // Restores the saved endpoints and removes the translator so that later tests do not inherit
    // either.
    ~ModelTest() override {
        summary::set_provider_endpoints(saved_);
        install_translator(nullptr);
    }

    // The user prompt of the n-th model request.
    std::string user_prompt(std::size_t n = 0) const {
        const auto body = core::parse_json(fake.requests().at(n).body).value();
        return body["messages"][1]["content"].get<std::string>();
    }

    fakes::FakeLlmProviders fake;
    summary::ProviderEndpoints saved_;
};

}  // namespace velmaris::action_items::testing
