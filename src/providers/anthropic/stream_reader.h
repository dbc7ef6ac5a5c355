#pragma once
// Reads one streamed answer of the Messages interface into an assistant turn: the content blocks
// in stream order, the stop reason, the code-execution container and the token counts. Nothing
// is reported while the body arrives; the turn loop assembles the finished turn.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/agent_loop.h"

namespace kestrune::net {
class ResponseStream;
}

namespace kestrune::providers::anthropic {

struct TextBlock {
  std::string text;
};
struct ThinkingBlock {
  std::string thinking;
  std::string signature;
};
struct RedactedThinkingBlock {
  std::string data;
};
struct ToolUseBlock {
  std::string id;
  std::string name;
  nlohmann::json input = nlohmann::json::object();
  std::string input_text;  // the streamed argument text, when the input came as one
  // False until the block's stop arrives with an input that parses: a call cut short by
  // max_tokens or a dropped stream is not a call.
  bool complete = false;
};
struct CodeExecutionToolUseBlock {
  nlohmann::json block;
};
struct CodeExecutionToolResultBlock {
  nlohmann::json block;
  std::vector<std::string> file_ids;
};

using StreamBlock = std::variant<TextBlock, ThinkingBlock, RedactedThinkingBlock, ToolUseBlock,
                                 CodeExecutionToolUseBlock, CodeExecutionToolResultBlock>;

struct StreamedTurn {
  std::string id;
  std::vector<StreamBlock> blocks;
  std::string stop_reason = "end_turn";
  std::optional<std::string> container_id;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_creation_input_tokens = 0;
  std::uint64_t cache_read_input_tokens = 0;
};

// The event handling of one response, fed the payloads of its "data: " lines in order.
class MessageStreamReader {
 public:
  void handle_payload(const std::string& payload);
  // The turn once the body has ended, or "Stream error: ..." when the stream reported an error
  // event or ended before "message_stop".
  std::expected<StreamedTurn, std::string> finish();

 private:
  void handle_event(const nlohmann::json& event, const std::string& type);
  std::optional<std::int32_t> read_index(const nlohmann::json& event, std::int32_t fallback) const;
  bool valid(std::int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < turn_.blocks.size(); }

  StreamedTurn turn_;
  std::int32_t current_index_ = -1;
  std::string pending_tool_input_;
  std::string pending_signature_;
  bool stopped_ = false;
  std::optional<std::string> error_;
};

// Reads the 2xx response to its end: the turn, or an error text beginning "Stream error: ".
std::expected<StreamedTurn, std::string> read_message_stream(net::ResponseStream& response);

// The assembled turn: the assistant message's content entries, the texts and the finished tool
// calls; `on_text` once per text block and `on_file` once per file id, in block order.
struct AssembledTurn {
  nlohmann::json content = nlohmann::json::array();
  std::vector<std::string> texts;
  std::vector<ToolCall> tool_calls;
};
AssembledTurn assemble_turn(const StreamedTurn& turn, const AgentLoopRequest& request);

}  // namespace kestrune::providers::anthropic
