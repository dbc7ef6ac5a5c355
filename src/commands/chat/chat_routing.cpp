/*
 * Picks the branch for a message from three inputs: the managed flag, the provider and the tool
 * names asked for. The managed flag wins outright, then the provider selects a tool set, and one
 * match in that set is enough for its tool loop.
 */
#include "commands/chat/chat_routing.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrune::commands::chat {
namespace {

// A subset of kGeneralTools. With only edit_image asked for, Claude gets SingleCompletion while
// Gemini gets its tool loop.
constexpr std::array<std::string_view, 8> kAnthropicTools{
    "generate_image", "generate_video", "brave_search", "brave_answer",
    "web_search",     "fetch_page",     "joplin_search", "joplin_save_note"};
constexpr std::array<std::string_view, 12> kGeneralTools{
    "generate_image", "generate_video", "edit_image",   "generate_tts_audio", "list_gallery_items", "assemble_video",
    "brave_search",   "brave_answer",   "web_search",   "fetch_page",         "joplin_search",      "joplin_save_note"};

// N is deduced, so sets of different sizes share this code. An empty tools list gives false.
template <std::size_t N>
bool asks_for(const std::vector<std::string>& tools, const std::array<std::string_view, N>& set) {
  return std::ranges::any_of(tools, [&](const std::string& name) { return std::ranges::find(set, name) != set.end(); });
}

}  // namespace

bool asks_for_anthropic_tool(const std::vector<std::string>& tools) { return asks_for(tools, kAnthropicTools); }
bool asks_for_general_tool(const std::vector<std::string>& tools) { return asks_for(tools, kGeneralTools); }

ChatBranch choose_chat_branch(TextProvider provider, const std::vector<std::string>& tools, bool managed_route) {
  if (managed_route) return ChatBranch::Managed;
  switch (provider) {
    // Tools are not looked at here: this branch is taken even with none.
    case TextProvider::Xai: return ChatBranch::Xai;
    case TextProvider::Claude:
      return asks_for_anthropic_tool(tools) ? ChatBranch::Anthropic : ChatBranch::SingleCompletion;
    case TextProvider::Gemini: return asks_for_general_tool(tools) ? ChatBranch::Gemini : ChatBranch::SingleCompletion;
    case TextProvider::DeepSeek:
    case TextProvider::OpenAi:
    case TextProvider::Vertex:
      return asks_for_general_tool(tools) ? ChatBranch::OpenAiCompat : ChatBranch::SingleCompletion;
  }
  // Reached only by a value that matches none of the cases.
  return ChatBranch::SingleCompletion;
}

}  // namespace kestrune::commands::chat
