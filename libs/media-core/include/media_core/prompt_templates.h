#pragma once
// Prompts with named blanks ("{name}") and the lookups of the persona presets and structured
// templates by name.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "media_core/template_tables.h"

namespace media_core {

// Exact, case-sensitive names; nothing otherwise.
const TextTemplate* persona_preset(std::string_view name);
const StructuredTemplate* structured_template(std::string_view name);

// A template's schema text as a JSON value; every stored schema parses.
std::expected<nlohmann::json, std::string> parse_template_schema(std::string_view schema);

// Every "{name}" (up to the first "}" after the "{") replaced by the caller's value, else the
// default of the first parameter of that name, else the bare name. A "{" without a "}" after it
// is copied. Replacements are not scanned again.
std::string render_prompt_template(std::string_view text, const std::map<std::string, std::string>& values,
                                   std::span<const TemplateParameter> parameters);

}  // namespace media_core
