#pragma once
// The built-in template tables, in their display order. Each row is keyed by its name and carries,
// beside what the catalogue lists, the prompts and schemas that the toolkits apply by name
// (media_core/prompt_templates.h).

#include <span>
#include <string_view>
#include <vector>

namespace media_core {

// One placeholder of a template's prompt: an empty options list allows any value.
struct TemplateParameter {
  std::string_view name;
  std::string_view description;
  std::string_view default_value;
  std::vector<std::string_view> options;
};

// A persona preset of text generation: a system prompt with blanks, and texts put directly before
// and after the user's prompt (each may be empty).
struct TextTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::vector<TemplateParameter> parameters;
  std::string_view system_prompt;
  std::string_view prefix;
  std::string_view suffix;
};

// A structured-output template: a system prompt with blanks and the JSON Schema of the answer
// (one compact JSON document).
struct StructuredTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::string_view schema_name;
  std::vector<TemplateParameter> parameters;
  std::string_view system_prompt;
  std::string_view schema;
};

// An image or video style: applied by name by the generation commands.
struct StyleTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view category;
};

std::span<const TextTemplate> text_templates();
std::span<const StructuredTemplate> structured_templates();
std::span<const StyleTemplate> image_templates();
std::span<const StyleTemplate> video_templates();

}  // namespace media_core
