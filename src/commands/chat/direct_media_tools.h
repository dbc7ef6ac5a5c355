#pragma once
// The direct route's image and video tools: the provider comes from the chat's media model or
// the model's `provider` argument, the key from the user's stored keys (the maker's key standing
// in where the rules allow), and the generation runs in a background task while the model hears
// at once that it is queued.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/chat/chat_tool_executor.h"
#include "tool_image_gen/types.h"
#include "tool_video_gen/video_gen.h"

namespace kestrune::commands::chat {

std::string direct_generate_image(const nlohmann::json& arguments, const ChatToolCall& call, state::AppState& state,
                                  shell::AppHandle& app);
std::string direct_generate_video(const nlohmann::json& arguments, const ChatToolCall& call, state::AppState& state,
                                  shell::AppHandle& app);

// Registers both tools on the direct route; start-up calls it once.
void install_direct_media_tools();

// The stored keys the direct route chooses from.
struct DirectKeys {
  std::optional<std::string> trellion;  // only while the managed switch is on
  std::optional<std::string> xai;
  std::optional<std::string> openai;
  std::optional<std::string> gemini;
};

// Key and base address (absent: the provider's own) for a provider name, matched exactly.
struct DirectCredentials {
  std::optional<std::string> api_key;
  std::optional<std::string> base_url;
};
std::pair<image_gen::ImageGenProvider, DirectCredentials> direct_image_provider(const std::string& name,
                                                                                const DirectKeys& keys,
                                                                                const std::string& trellion_base_url);
std::pair<video_gen::VideoGenProvider, DirectCredentials> direct_video_provider(const std::string& name,
                                                                                const DirectKeys& keys,
                                                                                const std::string& trellion_base_url);

}  // namespace kestrune::commands::chat
