/*
 * Keeps one process-wide ChatSettings behind a mutex. The first chat_settings call fills it from
 * the environment unless set_chat_settings came earlier, and later changes to the environment go
 * unseen.
 */
#include "commands/chat/chat_settings.h"

#include <mutex>
#include <optional>

#include "base/utf8.h"
#include "state/maker_service.h"

namespace kestrune::commands::chat {
namespace {

std::mutex settings_mutex;
std::optional<ChatSettings> current;

// Callers append their own paths.
void drop_trailing_slashes(std::string& address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
}

}  // namespace

ChatSettings ChatSettings::from_environment() {
  ChatSettings settings;
  const auto take = [](const char* name, std::string& field) {
    // An empty variable counts as unset, so the default stays.
    if (auto value = base::utf8_env(name); value && !value->empty()) field = *value;
    drop_trailing_slashes(field);
  };
  take("KESTRUNE_XAI_BASE_URL", settings.xai_base_url);
  take("KESTRUNE_OPENAI_BASE_URL", settings.openai_base_url);
  take("KESTRUNE_ANTHROPIC_BASE_URL", settings.anthropic_base_url);
  take("KESTRUNE_GEMINI_BASE_URL", settings.gemini_base_url);
  take("KESTRUNE_DEEPSEEK_API_BASE_URL", settings.deepseek_base_url);
  // Kept exactly as the call returns it, without passing through take.
  settings.trellion_base_url = state::maker_service_base_url();
  return settings;
}

ChatSettings chat_settings() {
  std::lock_guard lock(settings_mutex);
  if (!current) current = ChatSettings::from_environment();
  // Copied while the lock is held, so a later replacement cannot change what the caller holds.
  return *current;
}

void set_chat_settings(ChatSettings settings) {
  std::lock_guard lock(settings_mutex);
  current = std::move(settings);
}

}  // namespace kestrune::commands::chat
