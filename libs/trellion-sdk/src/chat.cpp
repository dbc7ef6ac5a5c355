/*
 * Sends a chat request that is answered in one piece, and picks text or tool calls out of the
 * reply's content blocks.
 */
#include "trellion/sdk/chat.h"

namespace trellion::sdk {

std::expected<Replied<ChatResponse>, Error> chat(const TrellionClient& client, const ServiceChatRequest& request,
                                                 std::stop_token stop) {
  return post_with_retry<ChatResponse>(client, "/tai/v1/chat", request, std::move(stop));
}

// The views point into the response, which must outlive them and stay unmodified.
std::vector<std::string_view> collect_text_blocks(const ChatResponse& response) {
  std::vector<std::string_view> texts;
  for (const auto& block : response.content) {
    if (block.type == "text" && block.text) texts.emplace_back(*block.text);
  }
  return texts;
}

std::string chat_response_text(const ChatResponse& response) {
  std::string text;
  // Pieces are joined without a separator: "Hel" and "lo" give "Hello".
  for (auto piece : collect_text_blocks(response)) text += piece;
  return text;
}

// These pointers also borrow from the response, so never pass a temporary and keep the result.
std::vector<const ContentBlock*> collect_tool_use_blocks(const ChatResponse& response) {
  std::vector<const ContentBlock*> blocks;
  for (const auto& block : response.content) {
    if (block.type == "tool_use") blocks.push_back(&block);
  }
  return blocks;
}

}  // namespace trellion::sdk
