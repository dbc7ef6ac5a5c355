#pragma once
// One prompt to a Gemini model through generateContent, with Google Search grounding and no
// tools: the answer's text, its web sources, usage and cost.

#include <cstdint>
#include <string>
#include <vector>

#include "providers/agent_loop.h"
#include "providers/completion.h"

namespace kestrune::providers::google::simple {

CompletionOutcome complete(const PromptContent& prompt, const std::string& key, const std::string& base_url,
                           const std::string& model, const std::string& system_prompt,
                           const std::vector<HistoryMessage>& history, const std::vector<ImageInput>& images,
                           std::uint32_t max_tokens, const RunControl& control = {});

}  // namespace kestrune::providers::google::simple
