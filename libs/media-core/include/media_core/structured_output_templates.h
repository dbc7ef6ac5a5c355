#pragma once
// The twelve named templates of the structured output tool: a system prompt with blanks (rendered
// as persona prompts are) and the JSON Schema of the answer.

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media_core/persona_presets.h"

namespace media_core {

struct StructuredOutputTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view schema_name;
  std::string_view schema;  // one compact JSON document
  std::string_view system_prompt;
  std::vector<TemplateVariable> variables;
  TemplateCategory category;
};

std::span<const StructuredOutputTemplate> structured_output_templates();
// Exact, case-sensitive name; nothing otherwise.
const StructuredOutputTemplate* structured_template(std::string_view name);

// The schema text as a JSON value; every stored schema parses.
std::expected<nlohmann::json, std::string> parse_template_schema(std::string_view schema);

}  // namespace media_core
