#include "commands/agent/agent_loop/history_trim.h"

#include <string>

namespace kestrune::commands::agent::agent_loop {
namespace {

using nlohmann::json;

constexpr std::size_t kCut = 500;

// Every character that begins before byte 500, then the mark.
void shorten(json& content) {
  if (!content.is_string()) return;
  const std::string& text = content.get_ref<const std::string&>();
  if (text.size() <= kCut) return;
  std::size_t end = kCut;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  content = text.substr(0, end) + "...[truncated]";
}

bool role_is(const json& message, const char* role) {
  return message.is_object() && message.contains("role") && message["role"] == role;
}

}  // namespace

void shorten_old_tool_results(json& history, std::size_t keep) {
  if (!history.is_array()) return;
  const std::size_t n = history.size();
  if (n <= 2 * keep + 2) return;
  for (std::size_t i = 2; i < n - 2 * keep; ++i) {
    json& message = history[i];
    if (role_is(message, "tool") && message.contains("content")) shorten(message["content"]);
  }
}

void shorten_old_tool_result_blocks(json& history, std::size_t keep) {
  if (!history.is_array()) return;
  const std::size_t n = history.size();
  if (n <= 2 * keep + 1) return;
  for (std::size_t i = 1; i < n - 2 * keep; ++i) {
    json& message = history[i];
    if (!role_is(message, "user") || !message.contains("content") || !message["content"].is_array()) continue;
    for (json& block : message["content"]) {
      if (block.is_object() && block.contains("type") && block["type"] == "tool_result" && block.contains("content")) {
        shorten(block["content"]);
      }
    }
  }
}

}  // namespace kestrune::commands::agent::agent_loop
