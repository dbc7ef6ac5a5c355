#pragma once
// The template catalogue commands, each a fresh list from its built-in table in table order.

#include <vector>

#include "commands/models/template_info.h"

namespace kestrune::commands::models {

std::vector<TextTemplateInfo> get_text_templates();
std::vector<StructuredTemplateInfo> get_structured_templates();
std::vector<StyleTemplateInfo> get_image_templates();
std::vector<StyleTemplateInfo> get_video_templates();

}  // namespace kestrune::commands::models
