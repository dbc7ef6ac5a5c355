#include "commands/media/agent_media_route.h"

#include "net/api_origin.h"

namespace kestrune::commands::agent::executor_tools {

MediaRoute media_route(MediaFamily family, const MediaKeys& keys) {
  if (family == MediaFamily::xai) return {keys.xai_api_key, net::api_origin(keys.xai_base_url)};
  const auto& own = family == MediaFamily::openai ? keys.openai_api_key : keys.gemini_api_key;
  if (own && !own->empty()) return {own, std::nullopt};
  if (keys.xai_base_url == kXaiPublicBaseUrl) return {};
  const std::string_view route = family == MediaFamily::openai   ? "/openai"
                                 : family == MediaFamily::gemini ? "/google"
                                                                 : "";
  return {keys.xai_api_key, keys.xai_base_url + std::string(route)};
}

}  // namespace kestrune::commands::agent::executor_tools
