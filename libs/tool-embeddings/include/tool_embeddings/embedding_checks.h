#pragma once
// What the embeddings tool checks before its request: the Gemini key and the task type.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tool_error/tool_error.h"

namespace tool_embeddings {

// The eight task types, in the order the refusal lists them.
std::span<const std::string_view> embedding_task_types();

// The input's key when present and not empty, else GEMINI_API_KEY.
tool_error::ToolResult<std::string> resolve_gemini_embedding_key(const std::optional<std::string>& api_key);
// No task type, or one of the eight exactly.
tool_error::ToolResult<void> embedding_task_type_check(const std::optional<std::string>& task_type);

}  // namespace tool_embeddings
