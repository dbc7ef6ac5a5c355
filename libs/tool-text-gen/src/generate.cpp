#include "base/utf8.h"
#include "media_core/prompt_templates.h"
#include "tool_text_gen/text_gen.h"

namespace text_gen {
namespace {

std::string unknown_template_message(std::string_view name) {
  std::string list = "[";
  bool first = true;
  for (const auto& preset : media_core::text_templates()) {
    if (!first) list += ", ";
    first = false;
    list += "\"" + std::string(preset.name) + "\"";
  }
  return "Unknown text template '" + std::string(name) + "'. Available: " + list + "]";
}

}  // namespace

ProviderResult<std::string> resolve_api_key(const TextGenRequest& request) {
  if (request.api_key) return *request.api_key;
  const std::string variable(key_variable(request.provider));
  if (auto value = kestrune::base::utf8_env(variable.c_str())) return *value;
  return std::unexpected(
      ProviderFailure{variable + " not set and no api_key provided", "environment variable not found or not text"});
}

tool_error::ToolResult<TextGenResult> generate(const TextGenRequest& original) {
  TextGenRequest request = original;
  if (request.template_name) {
    const auto* preset = media_core::persona_preset(*request.template_name);
    if (!preset) return std::unexpected(tool_error::ToolError::invalid_input(unknown_template_message(*request.template_name)));
    const auto values = request.template_params.value_or(std::map<std::string, std::string>{});
    if (!request.system) request.system = media_core::render_prompt_template(preset->system_prompt, values, preset->parameters);
    const auto prefix = media_core::render_prompt_template(preset->prefix, values, preset->parameters);
    const auto suffix = media_core::render_prompt_template(preset->suffix, values, preset->parameters);
    if (!prefix.empty() || !suffix.empty()) request.prompt = prefix + request.prompt + suffix;
  }
  ProviderResult<TextGenResult> result;
  switch (request.provider) {
    case TextProvider::Anthropic: result = call_anthropic(request); break;
    case TextProvider::DeepSeek:
    case TextProvider::Xai:
    case TextProvider::OpenAi: result = call_openai_compatible(request, openai_compatible_url(request)); break;
    case TextProvider::Gemini: result = call_gemini(request); break;
    case TextProvider::Vertex: result = call_vertex(request); break;
  }
  if (!result) return std::unexpected(tool_error::ToolError::execution_failed(result.error().message));
  return std::move(*result);
}

}  // namespace text_gen
