#include "commands/chat/chat_endpoint.h"

namespace kestrune::commands::chat {
namespace {

struct OwnSlot {
  const runtime::TextSlot* slot;
  const char* relay_word;
};

OwnSlot own_slot(TextProvider provider, const state::AppState& state) {
  switch (provider) {
    case TextProvider::Claude: return {&state.anthropic_api_key, "anthropic"};
    case TextProvider::DeepSeek: return {&state.deepseek_api_key, "deepseek"};
    case TextProvider::Gemini: return {&state.gemini_api_key, "google"};
    case TextProvider::OpenAi: return {&state.openai_api_key, "openai"};
    default: return {&state.xai_api_key, "xai"};
  }
}

std::optional<std::string> read(const runtime::TextSlot& slot) {
  return slot ? slot->get() : std::nullopt;
}

}  // namespace

ChatEndpoint resolve_chat_endpoint(TextProvider provider, const state::AppState& state,
                                   const std::string& trellion_base_url) {
  if (provider == TextProvider::Vertex) {
    auto managed_key = read(state.tai_api_key);
    if (!managed_key) return {};
    return {std::move(managed_key), trellion_base_url + "/vertex"};
  }
  // One slot at a time, each lock held only while its value is copied.
  const OwnSlot own = own_slot(provider, state);
  auto own_key = read(*own.slot);
  const bool managed_mode = state.use_trellion && state.use_trellion->get();
  if (!managed_mode) return {std::move(own_key), std::nullopt};
  auto managed_key = read(state.tai_api_key);
  if (!managed_key || own_key) return {std::move(own_key), std::nullopt};
  return {std::move(managed_key), trellion_base_url + "/" + own.relay_word};
}

}  // namespace kestrune::commands::chat
