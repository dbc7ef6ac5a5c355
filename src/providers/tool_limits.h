#pragma once
// The most tools a service takes in one request, where the service publishes that number, and
// the refusal a run meets before anything is sent when it offers more: the service could only
// refuse every request of the run.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "providers/agent_loop.h"
#include "providers/provider_error.h"

namespace kestrune::providers {

// OpenAI: "A max of 128 functions are supported"
// (https://platform.openai.com/docs/api-reference/chat/create, tools); the Responses interface
// refuses a longer list in the same words ("Invalid 'tools': array too long. Expected an array
// with maximum length 128, …", https://github.com/anomalyco/opencode/issues/4909).
inline constexpr std::size_t kOpenAiMostTools = 128;
// Vertex AI: "The maximum number of function declarations that can be provided with the request
// is 128." (https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/function-calling,
// Limitations).
inline constexpr std::size_t kVertexMostDeclarations = 128;

// Nothing when `tools` fit in `most`; otherwise the error that says how many tools the run
// offers, the service's limit and how many each group (ToolDef::group) brings.
std::optional<ProviderError> over_tool_limit(std::string_view service, std::size_t most,
                                             const std::vector<ToolDef>& tools);

}  // namespace kestrune::providers
