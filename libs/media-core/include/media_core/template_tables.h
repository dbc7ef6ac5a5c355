#pragma once
// The built-in template tables, in their display order. Each row is keyed by its name; the prompts,
// schemas and style texts that the toolkits apply by name are kept beside these rows.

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

struct TextTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::vector<TemplateParameter> parameters;
};

struct StructuredTemplate {
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::string_view schema_name;
  std::vector<TemplateParameter> parameters;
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
