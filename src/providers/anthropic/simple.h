#pragma once
// One request to the Messages interface without a tool loop: earlier messages, images and
// provider-hosted skills; the answer's text, the file ids code execution produced, usage and cost.

#include <cstdint>
#include <string>
#include <vector>

#include "providers/agent_loop.h"
#include "providers/completion.h"

namespace kestrune::providers::anthropic::simple {

CompletionOutcome complete(const PromptContent& prompt, const std::string& key, const std::string& base_url,
                           const std::string& model, const std::string& system_prompt,
                           const std::vector<SkillRef>& skills, const std::vector<HistoryMessage>& history,
                           const std::vector<ImageInput>& images, std::uint32_t max_tokens,
                           const RunControl& control = {});

// The request body, built once per call.
nlohmann::json completion_body(const PromptContent& prompt, const std::string& model, const std::string& system_prompt,
                               const std::vector<SkillRef>& skills, const std::vector<HistoryMessage>& history,
                               const std::vector<ImageInput>& images, std::uint32_t max_tokens);

}  // namespace kestrune::providers::anthropic::simple
