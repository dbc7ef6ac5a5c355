#pragma once
// Reads one streamed answer of the Messages interface into an assistant turn: the content blocks
// in stream order, the stop reason, the code-execution container and the token counts. Nothing
// is reported while the body arrives; the turn loop assembles the finished turn.
//
// Every block goes back to the service in later requests as the service sent it, whatever its
// kind: its content_block with its deltas applied. A kind this reader does not know (the
// container's server tool calls, their results, kinds added later) is kept whole too, so that a
// result never goes back without the call it answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/agent_loop.h"

namespace kestrune::net {
class ResponseStream;
}

namespace kestrune::providers::anthropic {

struct StreamBlock {
  // The content_block of its start, each delta applied to the member it extends: "text",
  // "thinking", "citations", "input" (from the streamed argument text) and "signature". A
  // "text" block's own text and a "tool_use" block's own input are not read: their deltas carry
  // them whole.
  nlohmann::json block = nlohmann::json::object();
  std::string type;
  // The streamed argument text, once its stop parsed it.
  std::string input_text;
  // False when the block came with a delta of a kind this reader cannot apply, or its argument
  // text never parsed: what the service sent is then not known, and the block does not go back.
  bool whole = true;
  // A "tool_use" block is a call only once its stop arrives with an input that parses: a call
  // cut short by max_tokens or a dropped stream is not a call.
  bool complete = false;

  std::string text() const;
};

struct StreamedTurn {
  std::string id;
  // By stream index; an index no start named stays empty and nothing fills it.
  std::vector<std::optional<StreamBlock>> blocks;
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
  void start_block(const nlohmann::json& event);
  void apply_delta(const nlohmann::json& event);
  void stop_block(const nlohmann::json& event);
  std::optional<std::int32_t> read_index(const nlohmann::json& event, std::int32_t fallback) const;
  StreamBlock* block_at(std::optional<std::int32_t> index);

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
// calls; `on_text` once per text and `on_file` once per file id, in block order.
struct AssembledTurn {
  nlohmann::json content = nlohmann::json::array();
  std::vector<std::string> texts;
  std::vector<ToolCall> tool_calls;
  // The ids of the blocks that went into `content` ("server_tool_use" calls among them).
  std::vector<std::string> block_ids;
};

// `answered` holds the ids of the blocks the conversation sent back before this turn: a result
// block ("tool_use_id") goes into the content only after the call it answers. A text block
// without text never does: the service refuses one.
AssembledTurn assemble_turn(const StreamedTurn& turn, const AgentLoopRequest& request,
                            const std::set<std::string>& answered = {});

}  // namespace kestrune::providers::anthropic
