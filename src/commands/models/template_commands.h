#pragma once
// The template catalogue commands, each a fresh list from its built-in table in table order, and
// the check for an installed Chromium-family browser.

#include <vector>

#include "commands/models/template_info.h"

namespace kestrune::commands::models {

std::vector<TextTemplateInfo> get_text_templates();
std::vector<StructuredTemplateInfo> get_structured_templates();
std::vector<StyleTemplateInfo> get_image_templates();
std::vector<StyleTemplateInfo> get_video_templates();

// Only whether one was found: the browser's path is not the page's business.
bool check_browser_available();

}  // namespace kestrune::commands::models
