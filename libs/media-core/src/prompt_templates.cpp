#include "media_core/persona_presets.h"

namespace media_core {

std::string_view category_name(TemplateCategory category) {
  constexpr std::string_view kNames[] = {"Business",  "Analysis",     "Coding",       "Creative",
                                         "Education", "Professional", "Entertainment"};
  return kNames[static_cast<std::size_t>(category)];
}

std::string render_prompt_template(std::string_view text, const std::map<std::string, std::string>& values,
                                   std::span<const TemplateVariable> variables) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      out += text[i++];
      continue;
    }
    const auto close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    const std::string_view name = text.substr(i + 1, close - i - 1);
    if (auto given = values.find(std::string(name)); given != values.end()) {
      out += given->second;
    } else {
      std::string_view replacement = name;
      for (const auto& variable : variables)
        if (variable.name == name) {
          replacement = variable.default_value;
          break;
        }
      out += replacement;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace media_core
