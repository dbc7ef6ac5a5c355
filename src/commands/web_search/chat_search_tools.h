#pragma once
// The chat model's "brave_search" and "brave_answer" tools: the maker's search service when its
// client exists at that moment, else Brave with the user's key. Each writes one tool-use log
// entry and answers text for the model; nothing fails toward the chat.

#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kChatNoBraveKey =
    "Brave Search API key not configured. Add it in Settings \u2192 API Keys.";

std::string chat_brave_search(const nlohmann::json& arguments, state::AppState& state, shell::AppHandle& app);
std::string chat_brave_answer(const nlohmann::json& arguments, state::AppState& state, shell::AppHandle& app);

// Installs both on the chat's direct route.
void install_chat_search_tools();

}  // namespace kestrune::commands::web_search
