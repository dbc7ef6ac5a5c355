#pragma once
// Tool calls between the four wire shapes and one record. Readers are lenient: a missing member
// or one of another kind gives an empty text or the stated default; none can fail.

#include <nlohmann/json.hpp>
#include <vector>

#include "tool_text_gen/types.h"

namespace text_gen {

// Elements of an Anthropic "content" array whose "type" is "tool_use".
std::vector<ToolCall> tool_calls_from_anthropic(const nlohmann::json& content);
// Parts of a Gemini or Vertex AI candidate holding "functionCall"; ids "gemini_"/"vertex_" and a
// nanosecond count, unique within the process.
std::vector<ToolCall> tool_calls_from_gemini(const nlohmann::json& parts);
std::vector<ToolCall> tool_calls_from_vertex(const nlohmann::json& parts);
// Every element of an OpenAI-form "tool_calls" array; arguments "{}" unless a text.
std::vector<ToolCall> tool_calls_from_openai(const nlohmann::json& tool_calls);
// {"id", "type": "function", "function": {"name", "arguments"}} per call.
nlohmann::json tool_calls_to_openai(const std::vector<ToolCall>& calls);

// The names the toolkit's other share knows them by.
inline std::vector<ToolCall> collect_tool_use_blocks(const nlohmann::json& content) {
  return tool_calls_from_anthropic(content);
}
inline std::vector<ToolCall> parse_openai_tool_calls(const nlohmann::json& calls) {
  return tool_calls_from_openai(calls);
}
inline std::vector<ToolCall> gemini_tool_calls(const nlohmann::json& parts) { return tool_calls_from_gemini(parts); }
inline std::vector<ToolCall> vertex_tool_calls(const nlohmann::json& parts) { return tool_calls_from_vertex(parts); }

}  // namespace text_gen
