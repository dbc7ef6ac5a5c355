#include "tool_text_gen/types.h"

namespace text_gen {
namespace {

struct ProviderRow {
  std::string_view key;
  std::string_view model;
};

constexpr ProviderRow kRows[] = {
    {"ANTHROPIC_API_KEY", "claude-opus-4-6"},         {"DEEPSEEK_API_KEY", "deepseek-chat"},
    {"GEMINI_API_KEY", "gemini-2.5-flash"},           {"XAI_API_KEY", "grok-4-1-fast-non-reasoning"},
    {"OPENAI_API_KEY", "gpt-5.2"},                    {"GCP_PROJECT_ID", "gemini-2.5-pro"},
};

}  // namespace

std::expected<TextProvider, std::string> parse_text_provider(std::string_view name) {
  if (name == "anthropic" || name == "claude") return TextProvider::Anthropic;
  if (name == "deepseek") return TextProvider::DeepSeek;
  if (name == "gemini" || name == "google") return TextProvider::Gemini;
  if (name == "xai" || name == "grok") return TextProvider::Xai;
  if (name == "openai") return TextProvider::OpenAi;
  if (name == "vertex") return TextProvider::Vertex;
  return std::unexpected("Unknown text provider: " + std::string(name));
}

std::string_view key_variable(TextProvider provider) { return kRows[static_cast<std::size_t>(provider)].key; }
std::string_view default_model(TextProvider provider) { return kRows[static_cast<std::size_t>(provider)].model; }

}  // namespace text_gen
