// Branches still to be written answer plainly instead of pretending.
#include "commands/chat/chat_branches.h"

namespace kestrune::commands::chat {

ChatReply chat_anthropic(const ChatRequest&, state::AppState&, shell::AppHandle&, const providers::RunControl&) {
  return std::unexpected(std::string("Claude chat tools are not available yet"));
}
ChatReply chat_gemini(const ChatRequest&, state::AppState&, shell::AppHandle&, const providers::RunControl&) {
  return std::unexpected(std::string("Gemini chat tools are not available yet"));
}
ChatReply chat_managed(const ChatRequest&, state::AppState&, shell::AppHandle&, const providers::RunControl&) {
  return std::unexpected(std::string("Trellion-mode chat is not available yet"));
}

}  // namespace kestrune::commands::chat
