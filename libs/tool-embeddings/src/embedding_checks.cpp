/*
 * Settles the key and task type, returning failures as invalid-input error values. One table feeds
 * the public list, the exact match and the refusal text, so an entry added there reaches all
 * three.
 */
#include "tool_embeddings/embedding_checks.h"

#include "base/utf8.h"

namespace tool_embeddings {
namespace {

constexpr std::string_view kTaskTypes[] = {"SEMANTIC_SIMILARITY", "CLASSIFICATION",       "CLUSTERING",
                                           "RETRIEVAL_DOCUMENT",  "RETRIEVAL_QUERY",      "CODE_RETRIEVAL_QUERY",
                                           "QUESTION_ANSWERING",  "FACT_VERIFICATION"};

}  // namespace

std::span<const std::string_view> embedding_task_types() { return kTaskTypes; }

tool_error::ToolResult<std::string> resolve_gemini_embedding_key(const std::optional<std::string>& api_key) {
  // An empty key counts as absent and falls through to the environment.
  if (api_key && !api_key->empty()) return *api_key;
  if (auto value = kestrune::base::utf8_env("GEMINI_API_KEY")) return *value;
  return std::unexpected(tool_error::ToolError::invalid_input(
      "No API key provided. Set GEMINI_API_KEY environment variable or pass api_key in input"));
}

tool_error::ToolResult<void> embedding_task_type_check(const std::optional<std::string>& task_type) {
  if (!task_type) return {};
  std::string names;
  // The names are joined while matching, so the list is complete only when nothing matched; an
  // empty task type is refused, unlike an absent one.
  for (auto name : kTaskTypes) {
    if (*task_type == name) return {};
    if (!names.empty()) names += ", ";
    names += name;
  }
  return std::unexpected(
      tool_error::ToolError::invalid_input("Invalid task_type '" + *task_type + "'. Must be one of: " + names));
}

}  // namespace tool_embeddings
