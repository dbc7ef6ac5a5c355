#pragma once
// A chat message answered by one completion without tools (Claude, DeepSeek, Gemini, OpenAI,
// Vertex when no tool of the provider's branch is asked for).

#include <expected>
#include <string>

#include "commands/chat/chat_request.h"
#include "commands/chat/text_provider.h"
#include "providers/run_control.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

std::expected<GenerateTextResponse, std::string> chat_single_completion(const ChatRequest& request,
                                                                        TextProvider provider,
                                                                        const state::AppState& state,
                                                                        shell::AppHandle& app,
                                                                        const providers::RunControl& control);

}  // namespace kestrune::commands::chat
