#pragma once
// The one model call of an arena review: the provider is picked by the model id's prefix, one
// request with a system text and a prompt is sent with up to three attempts, and the answer
// text comes back with its token counts.

#include <cstdint>
#include <expected>
#include <string>

#include "commands/worktree/arena_keys.h"
#include "providers/provider_error.h"
#include "providers/run_control.h"

namespace kestrune::commands::worktree {

struct ReviewReply {
  std::string text;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

enum class ReviewRoute { Xai, OpenAi, Compatible, DeepSeek, Gemini, Anthropic };

// grok- → xAI, gpt- → OpenAI, deepseek-ai/ mistral- codestral- zai-org/ → OpenAI-compatible,
// deepseek- → DeepSeek's Anthropic-style endpoint, gemini- → Gemini, anything else → Anthropic.
ReviewRoute review_route(std::string_view model);

std::expected<ReviewReply, providers::ProviderError> review_call(const std::string& prompt,
                                                                 const std::string& system_text,
                                                                 const std::string& model, std::uint32_t max_tokens,
                                                                 const ArenaKeys& keys,
                                                                 const providers::RunControl& control);

// xAI's Responses interface: POST <base>/v1/responses, "store" false; 429, 500 and 529 retried.
std::expected<ReviewReply, providers::ProviderError> xai_responses_call(
    const std::string& key, const std::string& base_url, const std::string& model, const std::string& system_text,
    const std::string& prompt, std::uint32_t max_tokens, const providers::RunControl& control);

}  // namespace kestrune::commands::worktree
