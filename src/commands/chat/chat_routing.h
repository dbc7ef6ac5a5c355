#pragma once
// Which branch answers a chat message: the managed service, or the provider's tool loop when a
// tool of its set is asked for, else one completion.

#include <string>
#include <vector>

#include "commands/chat/text_provider.h"

namespace kestrune::commands::chat {

enum class ChatBranch { Managed, Xai, Anthropic, Gemini, OpenAiCompat, SingleCompletion };

// True when one of `tools` is in the Anthropic tool set (exact names, case included).
bool asks_for_anthropic_tool(const std::vector<std::string>& tools);
// True when one of `tools` is in the general tool set.
bool asks_for_general_tool(const std::vector<std::string>& tools);

// `managed_route`: managed mode on, its client present and no skills asked for.
ChatBranch choose_chat_branch(TextProvider provider, const std::vector<std::string>& tools, bool managed_route);

}  // namespace kestrune::commands::chat
