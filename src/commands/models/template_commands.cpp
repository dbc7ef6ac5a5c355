#include "commands/models/template_commands.h"

#include <span>

#include "media_core/template_tables.h"

namespace kestrune::commands::models {
namespace {

std::vector<TemplateParameterInfo> parameters_of(const std::vector<media_core::TemplateParameter>& parameters) {
  std::vector<TemplateParameterInfo> out;
  out.reserve(parameters.size());
  for (const auto& p : parameters) {
    out.push_back({std::string(p.name), std::string(p.description), std::string(p.default_value),
                   std::vector<std::string>(p.options.begin(), p.options.end())});
  }
  return out;
}

std::vector<StyleTemplateInfo> styles_of(std::span<const media_core::StyleTemplate> rows) {
  std::vector<StyleTemplateInfo> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    out.push_back({std::string(row.name), std::string(row.description), std::string(row.category)});
  }
  return out;
}

}  // namespace

std::vector<TextTemplateInfo> get_text_templates() {
  std::vector<TextTemplateInfo> out;
  for (const auto& row : media_core::text_templates()) {
    out.push_back({std::string(row.name), std::string(row.description), std::string(row.category),
                   parameters_of(row.parameters)});
  }
  return out;
}

std::vector<StructuredTemplateInfo> get_structured_templates() {
  std::vector<StructuredTemplateInfo> out;
  for (const auto& row : media_core::structured_templates()) {
    out.push_back({std::string(row.name), std::string(row.description), std::string(row.category),
                   std::string(row.schema_name), parameters_of(row.parameters)});
  }
  return out;
}

std::vector<StyleTemplateInfo> get_image_templates() { return styles_of(media_core::image_templates()); }

std::vector<StyleTemplateInfo> get_video_templates() { return styles_of(media_core::video_templates()); }

}  // namespace kestrune::commands::models
