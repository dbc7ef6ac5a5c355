#pragma once
// The key and address one media call uses, shared by generation and editing so both follow the
// same setting. An xAI call goes to the configured xAI origin with the xAI key. An OpenAI or Google
// call uses the user's own key at the provider's address; without one, in proxy mode (the xAI
// address is not xAI's public one) it goes through the proxy with the proxy's key.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::executor_tools {

inline constexpr std::string_view kXaiPublicBaseUrl = "https://api.x.ai/v1";

enum class MediaFamily { xai, openai, gemini, vertex };

struct MediaKeys {
  std::string xai_base_url;
  std::string xai_api_key;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> gemini_api_key;
};

struct MediaRoute {
  std::optional<std::string> api_key;   // absent: the toolkit reads its own variables
  std::optional<std::string> base_url;  // absent: the provider's public address
};

MediaRoute media_route(MediaFamily family, const MediaKeys& keys);

}  // namespace kestrune::commands::agent::executor_tools
