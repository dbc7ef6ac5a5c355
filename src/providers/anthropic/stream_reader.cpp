#include "providers/anthropic/stream_reader.h"

#include <limits>

#include "net/http_client.h"
#include "net/sse_lines.h"
#include "providers/anthropic/conversion.h"
#include "providers/wire_text.h"

namespace kestrune::providers::anthropic {
namespace {

// A start further than this past the last block would only fill memory with placeholders.
constexpr std::int64_t kMaxIndexGap = 64;

}  // namespace

std::optional<std::int32_t> MessageStreamReader::read_index(const nlohmann::json& event, std::int32_t fallback) const {
  auto found = event.find("index");
  if (found == event.end()) return fallback;
  std::int64_t index = 0;
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    index = static_cast<std::int64_t>(value);
  } else if (found->is_number_integer()) {
    index = found->get<std::int64_t>();
  } else {
    return fallback;
  }
  if (index < std::numeric_limits<std::int32_t>::min() || index > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(index);
}

void MessageStreamReader::handle_payload(const std::string& payload) {
  auto event = nlohmann::json::parse(payload, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return;
  auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return;
  handle_event(event, type->get<std::string>());
}

void MessageStreamReader::handle_event(const nlohmann::json& event, const std::string& type) {
  if (type == "message_start") {
    auto message = event.find("message");
    if (message == event.end()) return;
    turn_.id = text_member(*message, "id");
    if (message->is_object()) {
      auto container = message->find("container");
      if (container != message->end() && container->is_object()) {
        auto id = container->find("id");
        if (id != container->end() && id->is_string()) turn_.container_id = id->get<std::string>();
      }
      auto usage = message->find("usage");
      if (usage != message->end()) {
        turn_.input_tokens = count_member(*usage, "input_tokens");
        turn_.cache_creation_input_tokens = count_member(*usage, "cache_creation_input_tokens");
        turn_.cache_read_input_tokens = count_member(*usage, "cache_read_input_tokens");
      }
    }
  } else if (type == "message_delta") {
    if (auto delta = event.find("delta"); delta != event.end() && delta->is_object()) {
      auto reason = delta->find("stop_reason");
      if (reason != delta->end() && reason->is_string()) turn_.stop_reason = reason->get<std::string>();
    }
    if (auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
      auto output = usage->find("output_tokens");
      if (output != usage->end() && output->is_number_unsigned()) turn_.output_tokens = output->get<std::uint64_t>();
    }
  } else if (type == "content_block_start") {
    auto index = read_index(event, static_cast<std::int32_t>(std::min<std::size_t>(
                                       turn_.blocks.size(), std::numeric_limits<std::int32_t>::max())));
    if (!index) return;
    current_index_ = *index;
    auto block = event.find("content_block");
    if (block == event.end() || !block->is_object()) return;
    std::string kind = text_member(*block, "type");
    std::optional<StreamBlock> created;
    if (kind == "text") {
      created = TextBlock{};
    } else if (kind == "thinking") {
      created = ThinkingBlock{};
      pending_signature_.clear();
    } else if (kind == "redacted_thinking") {
      created = RedactedThinkingBlock{text_member(*block, "data")};
    } else if (kind == "tool_use") {
      created = ToolUseBlock{text_member(*block, "id"), text_member(*block, "name"), nlohmann::json::object(), {}, false};
      pending_tool_input_.clear();
    } else if (kind == "bash_code_execution_tool_use") {
      created = CodeExecutionToolUseBlock{*block};
    } else if (kind == "bash_code_execution_tool_result") {
      created = CodeExecutionToolResultBlock{*block, collect_file_ids(*block)};
    }
    if (!created) return;
    if (*index < 0 || static_cast<std::int64_t>(*index) > static_cast<std::int64_t>(turn_.blocks.size()) + kMaxIndexGap) {
      return;
    }
    auto at = static_cast<std::size_t>(*index);
    if (at >= turn_.blocks.size()) turn_.blocks.resize(at + 1, TextBlock{});
    turn_.blocks[at] = std::move(*created);
  } else if (type == "content_block_delta") {
    auto index = read_index(event, current_index_);
    auto delta = event.find("delta");
    if (delta == event.end() || !delta->is_object()) return;
    std::string kind = text_member(*delta, "type");
    const auto piece = [&](std::string_view key) -> std::optional<std::string> {
      auto found = delta->find(key);
      if (found == delta->end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    if (kind == "text_delta") {
      auto text = piece("text");
      if (text && index && valid(*index)) {
        if (auto* block = std::get_if<TextBlock>(&turn_.blocks[*index])) block->text += *text;
      }
    } else if (kind == "thinking_delta") {
      auto text = piece("thinking");
      if (text && index && valid(*index)) {
        if (auto* block = std::get_if<ThinkingBlock>(&turn_.blocks[*index])) block->thinking += *text;
      }
    } else if (kind == "signature_delta") {
      if (auto text = piece("signature")) pending_signature_ += *text;
    } else if (kind == "input_json_delta") {
      if (auto text = piece("partial_json")) pending_tool_input_ += *text;
    }
  } else if (type == "content_block_stop") {
    auto index = read_index(event, current_index_);
    bool ok = index && valid(*index);
    if (ok) {
      if (auto* block = std::get_if<ToolUseBlock>(&turn_.blocks[*index])) {
        if (pending_tool_input_.empty()) {
          block->complete = true;
        } else {
          auto input = nlohmann::json::parse(pending_tool_input_, nullptr, false);
          block->complete = !input.is_discarded() && input.is_object();
          if (block->complete) {
            block->input = std::move(input);
            block->input_text = pending_tool_input_;
          }
        }
      }
    }
    pending_tool_input_.clear();
    if (!pending_signature_.empty()) {
      if (ok) {
        if (auto* block = std::get_if<ThinkingBlock>(&turn_.blocks[*index])) block->signature = pending_signature_;
      }
      pending_signature_.clear();
    }
  } else if (type == "message_stop") {
    stopped_ = true;
  } else if (type == "error") {
    if (error_) return;
    auto error = event.find("error");
    std::string text;
    if (error != event.end() && error->is_object() && error->contains("message") && (*error)["message"].is_string()) {
      text = (*error)["message"].get<std::string>();
    } else {
      text = error == event.end() ? event.dump() : error->dump();
    }
    error_ = std::move(text);
  }
}

std::expected<StreamedTurn, std::string> MessageStreamReader::finish() {
  if (error_) return std::unexpected("Stream error: " + *error_);
  if (!stopped_) return std::unexpected("Stream error: the stream ended before message_stop");
  return std::move(turn_);
}

std::expected<StreamedTurn, std::string> read_message_stream(net::ResponseStream& response) {
  MessageStreamReader reader;
  auto read = net::read_data_lines(response, [&](std::string&& payload) { reader.handle_payload(payload); });
  if (!read) return std::unexpected("Stream error: " + transport_text(read.error()));
  return reader.finish();
}

AssembledTurn assemble_turn(const StreamedTurn& turn, const AgentLoopRequest& request) {
  AssembledTurn out;
  for (const auto& block : turn.blocks) {
    if (const auto* text = std::get_if<TextBlock>(&block)) {
      out.content.push_back({{"type", "text"}, {"text", text->text}});
      out.texts.push_back(text->text);
      notify(request, &AgentCallbacks::on_text, text->text);
    } else if (const auto* thinking = std::get_if<ThinkingBlock>(&block)) {
      out.content.push_back({{"type", "thinking"}, {"thinking", thinking->thinking}, {"signature", thinking->signature}});
    } else if (const auto* redacted = std::get_if<RedactedThinkingBlock>(&block)) {
      out.content.push_back({{"type", "redacted_thinking"}, {"data", redacted->data}});
    } else if (const auto* tool = std::get_if<ToolUseBlock>(&block)) {
      if (!tool->complete) continue;
      out.content.push_back({{"type", "tool_use"}, {"id", tool->id}, {"name", tool->name}, {"input", tool->input}});
      out.tool_calls.push_back({tool->id, tool->name, tool->input, tool->input_text});
    } else if (const auto* use = std::get_if<CodeExecutionToolUseBlock>(&block)) {
      out.content.push_back(use->block);
    } else if (const auto* result = std::get_if<CodeExecutionToolResultBlock>(&block)) {
      out.content.push_back(result->block);
      for (const auto& file_id : result->file_ids) notify(request, &AgentCallbacks::on_file, file_id);
    }
  }
  return out;
}

}  // namespace kestrune::providers::anthropic
