/*
 * Finds a built-in template row by exact name, parses schema text into JSON and fills the blanks
 * of a prompt. The lookups return pointers into the tables, and the caller passes the found row's
 * prompt and parameters to the renderer itself.
 */
#include "media_core/prompt_templates.h"

namespace media_core {

const TextTemplate* persona_preset(std::string_view name) {
  for (const auto& row : text_templates())
    if (row.name == name) return &row;
  return nullptr;
}

const StructuredTemplate* structured_template(std::string_view name) {
  for (const auto& row : structured_templates())
    if (row.name == name) return &row;
  return nullptr;
}

std::expected<nlohmann::json, std::string> parse_template_schema(std::string_view schema) {
  auto parsed = nlohmann::json::parse(schema, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(std::string("schema is not JSON"));
  return parsed;
}

std::string render_prompt_template(std::string_view text, const std::map<std::string, std::string>& values,
                                   std::span<const TemplateParameter> parameters) {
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
    // In "Hi {name}!" i is 3 and close is 8, so the 4 characters from index 4 are taken. "{}"
    // gives an empty name, which vanishes when nothing matches it.
    const std::string_view name = text.substr(i + 1, close - i - 1);
    // A key present with an empty value counts as given: the blank becomes empty and the default
    // is not used.
    if (auto given = values.find(std::string(name)); given != values.end()) {
      out += given->second;
    } else {
      std::string_view replacement = name;
      for (const auto& parameter : parameters)
        if (parameter.name == name) {
          replacement = parameter.default_value;
          break;
        }
      out += replacement;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace media_core
