#pragma once
// Which key a chat branch sends, and whether the maker's service relays the request: the
// user's own key always wins; the relay fills in only for a missing key while managed mode is on.

#include <optional>
#include <string>

#include "commands/chat/text_provider.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

struct ChatEndpoint {
  std::optional<std::string> key;
  std::optional<std::string> base_url;  // absent: the provider's own endpoint
  bool operator==(const ChatEndpoint&) const = default;
};

// Not for Xai, which reads its own key. `trellion_base_url` has no trailing slash.
ChatEndpoint resolve_chat_endpoint(TextProvider provider, const state::AppState& state,
                                   const std::string& trellion_base_url);

}  // namespace kestrune::commands::chat
