#pragma once
// One-shot completions without tools for the chat: OpenAI's responses interface, and a
// chat-completions interface (the Vertex relay's models that are neither Claude nor Gemini).
// Both make up to three attempts.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/completion.h"
#include "providers/run_control.h"

namespace kestrune::providers::openai::simple {

CompletionOutcome complete(const std::string& key, const std::string& base_url, const std::string& model,
                           const std::string& system_prompt, const std::vector<HistoryMessage>& history,
                           const std::string& prompt, std::uint32_t max_tokens, const RunControl& control = {});

CompletionOutcome complete_compat(const std::string& key, const std::string& base_url, const std::string& model,
                                  const std::string& system_prompt, const std::vector<HistoryMessage>& history,
                                  const std::string& prompt, std::uint32_t max_tokens,
                                  const RunControl& control = {});

// The request bodies, built once per call.
nlohmann::json responses_body(const std::string& model, const std::string& system_prompt,
                              const std::vector<HistoryMessage>& history, const std::string& prompt,
                              std::uint32_t max_tokens);
nlohmann::json chat_completions_body(const std::string& model, const std::string& system_prompt,
                                     const std::vector<HistoryMessage>& history, const std::string& prompt,
                                     std::uint32_t max_tokens);

}  // namespace kestrune::providers::openai::simple
