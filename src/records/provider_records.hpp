// Bodies exchanged with the language-model providers. Requests are only
// written, replies only read (every key not listed is skipped, at any level).
// The retrieval answer call and the language-model client read replies of
// the same shapes under their own record names, which appear in error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace velmaris::records {

// One message of a conversation; both keys are described as required, so each message in a request
// carries a role and a content text.
struct ChatMessage {
    std::string role;
    std::string content;
};

// Chat-completions request (OpenAI, Groq, OpenRouter).
struct OpenAIRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    // Stays 0 unless the caller sets it; it is a required key of the request, not an omitted
    // default.
    float temperature = 0;
};

// Messages request (Anthropic).
struct AnthropicRequest {
    std::string model;
    // Stays 0 unless the caller sets it, so the caller is expected to fill it in before the
    // request is written.
    std::uint32_t max_tokens = 0;
    std::vector<ChatMessage> messages;
    // The system prompt travels as its own top-level text beside the messages list, not as one of
    // the messages.
    std::string system;
};

// Replies read by the retrieval answer call.
struct OpenAIResponseMessage {
    std::string content;
};
struct OpenAIChoice {
    OpenAIResponseMessage message;
};
// The answer is read at choices[i].message.content; every level is required, so a reply missing
// any of those keys fails to read, while an empty choices array reads as an empty vector and
// choosing a choice is left to the caller.
struct OpenAIResponse {
    std::vector<OpenAIChoice> choices;
};
struct AnthropicContent {
    std::string text;
};
// The answer is read at content[i].text; a reply whose content list is empty still reads, as an
// empty vector.
struct AnthropicResponse {
    std::vector<AnthropicContent> content;
};

// Replies read by the language-model client.
struct MessageContent {
    std::string content;
};
struct Choice {
    MessageContent message;
};
struct ChatResponse {
    std::vector<Choice> choices;
};
struct ClaudeChatContent {
    std::string text;
};
struct ClaudeChatResponse {
    std::vector<ClaudeChatContent> content;
};

// OpenRouter's model catalogue.
struct TopProvider {
    // Optional, so a catalogue entry may carry top_provider without a context length.
    std::optional<std::uint32_t> context_length;
};
// Both prices are optional text, so a model without pricing, or with only one of the two prices,
// reads instead of failing; nothing here turns them into numbers.
struct Pricing {
    std::optional<std::string> prompt;  // prices as the provider writes them
    std::optional<std::string> completion;
};
// Only id is required; name, both context lengths, top_provider and pricing may each be absent
// without failing the read.
struct OpenRouterApiModel {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::uint32_t> context_length;
    std::optional<TopProvider> top_provider;
    std::optional<Pricing> pricing;
};
struct OpenRouterResponse {
    std::vector<OpenRouterApiModel> data;
};

}  // namespace velmaris::records

// Each description names the record as it appears in error texts and binds every JSON key to a
// member, with S standing for the described struct; required and optional decide whether a missing
// key fails the read.
VEL_DESCRIBE_RECORD(velmaris::records::ChatMessage, "ChatMessage", required("role", &S::role),
                    required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::OpenAIRequest, "OpenAIRequest", required("model", &S::model),
                    required("messages", &S::messages), required("temperature", &S::temperature));
VEL_DESCRIBE_RECORD(velmaris::records::AnthropicRequest, "AnthropicRequest", required("model", &S::model),
                    required("max_tokens", &S::max_tokens), required("messages", &S::messages),
                    required("system", &S::system));
VEL_DESCRIBE_RECORD(velmaris::records::OpenAIResponseMessage, "OpenAIResponseMessage",
                    required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::OpenAIChoice, "OpenAIChoice", required("message", &S::message));
VEL_DESCRIBE_RECORD(velmaris::records::OpenAIResponse, "OpenAIResponse", required("choices", &S::choices));
VEL_DESCRIBE_RECORD(velmaris::records::AnthropicContent, "AnthropicContent", required("text", &S::text));
VEL_DESCRIBE_RECORD(velmaris::records::AnthropicResponse, "AnthropicResponse", required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::MessageContent, "MessageContent", required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::Choice, "Choice", required("message", &S::message));
VEL_DESCRIBE_RECORD(velmaris::records::ChatResponse, "ChatResponse", required("choices", &S::choices));
VEL_DESCRIBE_RECORD(velmaris::records::ClaudeChatContent, "ClaudeChatContent", required("text", &S::text));
VEL_DESCRIBE_RECORD(velmaris::records::ClaudeChatResponse, "ClaudeChatResponse", required("content", &S::content));
// Every key is optional, so even an empty object reads as a TopProvider.
VEL_DESCRIBE_RECORD(velmaris::records::TopProvider, "TopProvider", optional("context_length", &S::context_length));
VEL_DESCRIBE_RECORD(velmaris::records::Pricing, "Pricing", optional("prompt", &S::prompt),
                    optional("completion", &S::completion));
VEL_DESCRIBE_RECORD(velmaris::records::OpenRouterApiModel, "OpenRouterApiModel", required("id", &S::id),
                    optional("name", &S::name), optional("context_length", &S::context_length),
                    optional("top_provider", &S::top_provider), optional("pricing", &S::pricing));
// data is required, so a catalogue reply without it fails to read.
VEL_DESCRIBE_RECORD(velmaris::records::OpenRouterResponse, "OpenRouterResponse", required("data", &S::data));
