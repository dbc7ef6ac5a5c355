#pragma once
// The tool `batch_images`: many image prompts submitted as one batch job, through the maker's
// relay when managed mode is on and its key is stored, else to OpenAI with the user's key. It
// answers at once with the batch id; it does not follow the job.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::tools {

struct ImageBatchKeys {
  std::optional<std::string> service_key;  // taken only with managed mode on
  std::optional<std::string> openai_key;
};

// The managed-mode key, read from the state (switch first, then key).
std::optional<std::string> image_batch_service_key(const state::AppState& state);

// The agents' form: "Image batch submitted. batch_id=… name=\"…\"" or an "Error…" line.
std::string submit_image_batch(const nlohmann::json& arguments, const ImageBatchKeys& keys);
// The chat's form: "Image batch submitted! … Usually completes in minutes." or an error line.
std::string chat_batch_images(const nlohmann::json& arguments, const ImageBatchKeys& keys);

// The agents' tool on the call's keys and program state.
std::string batch_images_routed(const nlohmann::json& arguments, const ToolCallContext& context);

// Registers the chat's direct-route backend.
void register_chat_image_batch_tool();

}  // namespace kestrune::commands::agent::tools
