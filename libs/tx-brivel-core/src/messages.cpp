/*
 * Converts agent messages to and from JSON, as text or as a parsed value, and names the kind of a
 * message. The work is done by the records helpers, and errors come back as strings.
 */
#include "tx_brivel_core/messages.h"

#include <cassert>

namespace tx_brivel_core {

std::string AgentMessage::to_json(const AgentMessage& message) {
  auto text = records::try_to_text(message);
  // Every kind holds only values JSON can write.
  assert(text.has_value() && "AgentMessage is always serializable");
  // With assertions compiled out, a failed conversion gives an empty string.
  return text ? std::move(*text) : std::string();
}

std::expected<nlohmann::json, std::string> AgentMessage::to_value(const AgentMessage& message) {
  auto text = records::try_to_text(message);
  if (!text) return std::unexpected(text.error());
  // Goes through the text form, with exceptions turned off: a parse failure shows up as a
  // discarded value instead.
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("AgentMessage is always serializable"));
  return value;
}

std::expected<AgentMessage, std::string> AgentMessage::from_json(std::string_view text) {
  return records::from_text<AgentMessage>(text);
}

std::expected<AgentMessage, std::string> AgentMessage::from_value(const nlohmann::json& value) {
  return records::from_json<AgentMessage>(value);
}

std::string_view message_tag(const AgentMessage& message) {
  // Must list the names in the order of the message's alternatives, because the index picks the
  // entry.
  static constexpr std::string_view kTags[] = {"Task",        "Event",        "Result",     "PermissionRequest",
                                               "PermissionResponse", "StatusQuery", "StatusReport", "VoiceChunk",
                                               "ToolProxyRequest", "ToolProxyResponse"};
  return kTags[message.index()];
}

}  // namespace tx_brivel_core
