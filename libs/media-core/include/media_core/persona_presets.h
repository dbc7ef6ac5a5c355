#pragma once
// Prompt templates with named blanks ("{name}") and the sixteen persona presets of text
// generation built on them.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace media_core {

enum class TemplateCategory { Business, Analysis, Coding, Creative, Education, Professional, Entertainment };

std::string_view category_name(TemplateCategory category);  // "Business", ...

// One blank: its placeholder name, a label for forms, the value used when the caller gives none,
// and the values a form offers (empty: free text; never enforced).
struct TemplateVariable {
  std::string_view name;
  std::string_view label;
  std::string_view default_value;
  std::vector<std::string_view> options;
};

struct PersonaPreset {
  std::string_view name;
  std::string_view description;
  std::string_view system_prompt;
  std::string_view prefix;
  std::string_view suffix;
  std::vector<TemplateVariable> variables;
  TemplateCategory category;
};

std::span<const PersonaPreset> persona_presets();
// Exact, case-sensitive name; nothing otherwise.
const PersonaPreset* persona_preset(std::string_view name);

// Every "{name}" (up to the first "}" after the "{") replaced by the caller's value, else the
// first variable's default of that name, else the bare name. A "{" without a "}" after it is
// copied. Replacements are not scanned again.
std::string render_prompt_template(std::string_view text, const std::map<std::string, std::string>& values,
                                   std::span<const TemplateVariable> variables);

}  // namespace media_core
