#pragma once
// Asks a model for JSON that follows a schema (given, or from a named template) and returns it
// parsed. Failures are a message with an optional cause, not the toolkit error.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tool_structured_output {

struct StructuredOutputInput {
  std::string text;
  std::string provider;  // "gemini", "openai" or "xai"
  std::optional<std::string> model;
  std::optional<std::string> schema_name;
  std::optional<std::string> api_key;
  std::optional<std::string> template_name;
  std::optional<std::string> base_url;  // OpenAI and xAI only
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<nlohmann::json> schema;
  std::optional<std::map<std::string, std::string>> variables;
};

struct StructuredOutput {
  nlohmann::json data;
  std::string model;
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};

struct StructuredOutputError {
  std::string message;
  std::optional<std::string> cause;
};

// The input's key when present (even empty), else XAI_API_KEY, GEMINI_API_KEY or OPENAI_API_KEY
// by provider: "Unknown provider '{}': expected 'xai', 'gemini', or 'openai'", "{} not set and no
// api_key provided".
std::expected<std::string, StructuredOutputError> resolve_structured_output_key(const StructuredOutputInput& input);

// Every "{name}" of each entry replaced by its value, entry by entry.
std::string fill_template_params(std::string text, const std::map<std::string, std::string>& params);

class StructuredOutputTool {
 public:
  static std::expected<StructuredOutput, StructuredOutputError> execute(const StructuredOutputInput& input);
};

}  // namespace tool_structured_output
