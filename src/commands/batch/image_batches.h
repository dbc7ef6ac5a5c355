#pragma once
// Image batches: many image prompts handed to OpenAI's batch interface as one job, directly with
// the user's key (openai_batch_upload_input) or through the maker's relay, which takes the whole
// batch in one JSON request and answers its own id ("proxy:{id}").

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/batch/batch_rows.h"

namespace kestrune::commands::batch {

// One {"body", "custom_id"} entry per prompt, appended to `out`: the image form's body, or the
// chat form's {"messages", "model"} (no token budget).
void serialize_image_batch_request(std::string_view model, std::span<const BatchPrompt> prompts,
                                   const std::optional<std::string>& system, bool image_form,
                                   std::vector<nlohmann::json>& out);

// POST "{base}/openai/v1/proxy-batches"; "proxy:" and the reply's `batch_id`, or
// "Proxy batch submit failed: {}", "Failed to parse: {}", "Proxy batch submit failed ({}): {}".
std::expected<std::string, std::string> submit_image_batch_via_proxy(std::string_view service_key,
                                                                     std::string_view base_url, std::string_view model,
                                                                     std::string_view name,
                                                                     std::span<const BatchPrompt> prompts,
                                                                     const std::optional<std::string>& system);

}  // namespace kestrune::commands::batch
