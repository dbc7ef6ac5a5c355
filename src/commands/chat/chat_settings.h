#pragma once
// The provider addresses the chat talks to. Each has its public default and is replaced by its
// environment variable when set; tests aim them at loopback fakes.

#include <string>

namespace kestrune::commands::chat {

struct ChatSettings {
  std::string xai_base_url = "https://api.x.ai";                           // KESTRUNE_XAI_BASE_URL
  std::string openai_base_url = "https://api.openai.com";                  // KESTRUNE_OPENAI_BASE_URL
  std::string anthropic_base_url = "https://api.anthropic.com";            // KESTRUNE_ANTHROPIC_BASE_URL
  std::string gemini_base_url = "https://generativelanguage.googleapis.com";  // KESTRUNE_GEMINI_BASE_URL
  // DeepSeek's own endpoint, without a path (KESTRUNE_DEEPSEEK_API_BASE_URL).
  std::string deepseek_base_url = "https://api.deepseek.com";
  // The maker's AI service; relay paths are put under it (KESTRUNE_TRELLION_AI_BASE_URL).
  std::string trellion_base_url = "https://api.trellion.ai";

  static ChatSettings from_environment();
};

// A copy of the settings in force: read from the environment on first use unless replaced.
ChatSettings chat_settings();
// Replaces the settings in force (tests, before any chat starts).
void set_chat_settings(ChatSettings settings);

}  // namespace kestrune::commands::chat
