#pragma once
// The chat's branches with tool loops, one per provider family, and the managed service's chat.
// Each answers with the reply or its error string, and records a successful call itself.

#include <expected>
#include <string>

#include "commands/chat/chat_request.h"
#include "commands/chat/text_provider.h"
#include "providers/run_control.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

using ChatReply = std::expected<GenerateTextResponse, std::string>;

ChatReply chat_xai(const ChatRequest& request, state::AppState& state, shell::AppHandle& app,
                   const providers::RunControl& control);
ChatReply chat_anthropic(const ChatRequest& request, state::AppState& state, shell::AppHandle& app,
                         const providers::RunControl& control);
ChatReply chat_gemini(const ChatRequest& request, state::AppState& state, shell::AppHandle& app,
                      const providers::RunControl& control);
ChatReply chat_openai_compat(const ChatRequest& request, TextProvider provider, state::AppState& state,
                             shell::AppHandle& app, const providers::RunControl& control);
ChatReply chat_managed(const ChatRequest& request, state::AppState& state, shell::AppHandle& app,
                       const providers::RunControl& control);

}  // namespace kestrune::commands::chat
