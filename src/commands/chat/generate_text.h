#pragma once
// The chat command: one message answered through the chosen provider, and its stop command.

#include <expected>
#include <string>

#include "commands/chat/chat_request.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

inline constexpr std::string_view kGenerationCancelled = "Generation cancelled";

std::expected<GenerateTextResponse, std::string> generate_text(ChatRequest request, state::AppState& state,
                                                               shell::AppHandle& app);

// Stops every chat in flight (each answers "Generation cancelled") and raises the shared flag
// the agents read.
void cancel_generation(state::AppState& state);

}  // namespace kestrune::commands::chat
