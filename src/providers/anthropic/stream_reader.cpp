#include "providers/anthropic/stream_reader.h"

#include <limits>

#include "base/utf8.h"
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

StreamBlock* MessageStreamReader::block_at(std::optional<std::int32_t> index) {
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= turn_.blocks.size()) return nullptr;
  auto& slot = turn_.blocks[static_cast<std::size_t>(*index)];
  return slot ? &*slot : nullptr;
}

void MessageStreamReader::start_block(const nlohmann::json& event) {
  auto index = read_index(event, static_cast<std::int32_t>(std::min<std::size_t>(
                                     turn_.blocks.size(), std::numeric_limits<std::int32_t>::max())));
  if (!index) return;
  current_index_ = *index;
  auto found = event.find("content_block");
  if (found == event.end() || !found->is_object()) return;
  StreamBlock created;
  created.block = *found;
  created.type = text_member(*found, "type");
  if (created.type.empty()) return;
  // The members their deltas carry whole start empty.
  if (created.type == "text") {
    created.block["text"] = "";
  } else if (created.type == "thinking") {
    created.block["thinking"] = "";
    created.block["signature"] = "";
    pending_signature_.clear();
  } else if (created.type == "tool_use") {
    created.block["input"] = nlohmann::json::object();
  }
  if (created.block.contains("input")) pending_tool_input_.clear();
  if (*index < 0 || static_cast<std::int64_t>(*index) > static_cast<std::int64_t>(turn_.blocks.size()) + kMaxIndexGap) {
    return;
  }
  auto at = static_cast<std::size_t>(*index);
  if (at >= turn_.blocks.size()) turn_.blocks.resize(at + 1);
  turn_.blocks[at] = std::move(created);
}

void MessageStreamReader::apply_delta(const nlohmann::json& event) {
  StreamBlock* block = block_at(read_index(event, current_index_));
  auto delta = event.find("delta");
  if (delta == event.end() || !delta->is_object()) return;
  const std::string kind = text_member(*delta, "type");
  const auto piece = [&](std::string_view key) -> std::optional<std::string> {
    auto found = delta->find(key);
    if (found == delta->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  // A text or thinking delta extends the member of that name; one naming a block without it
  // (a stream that mixed up its indices) changes nothing.
  const auto extend = [&](const char* member) {
    auto text = piece(member);
    if (!text || !block) return;
    auto found = block->block.find(member);
    if (found != block->block.end() && found->is_string()) found->get_ref<std::string&>() += *text;
  };
  if (kind == "text_delta") {
    extend("text");
  } else if (kind == "thinking_delta") {
    extend("thinking");
  } else if (kind == "signature_delta") {
    if (auto text = piece("signature")) pending_signature_ += *text;
  } else if (kind == "input_json_delta") {
    if (auto text = piece("partial_json")) pending_tool_input_ += *text;
  } else if (kind == "citations_delta") {
    auto citation = delta->find("citation");
    if (!block || block->type != "text" || citation == delta->end()) return;
    auto& citations = block->block["citations"];
    if (!citations.is_array()) citations = nlohmann::json::array();
    citations.push_back(*citation);
  } else if (block) {
    // What a delta of another kind would change is not known: the block cannot go back as
    // the service sent it.
    block->whole = false;
  }
}

void MessageStreamReader::stop_block(const nlohmann::json& event) {
  StreamBlock* block = block_at(read_index(event, current_index_));
  if (block && block->block.contains("input")) {
    if (pending_tool_input_.empty()) {
      block->complete = true;
    } else {
      auto input = nlohmann::json::parse(pending_tool_input_, nullptr, false);
      const bool parsed = !input.is_discarded() && (block->type != "tool_use" || input.is_object());
      if (parsed) {
        block->block["input"] = std::move(input);
        block->input_text = pending_tool_input_;
      }
      block->complete = parsed;
      if (block->type != "tool_use" && !parsed) block->whole = false;
    }
  }
  pending_tool_input_.clear();
  if (!pending_signature_.empty()) {
    if (block && block->type == "thinking") block->block["signature"] = pending_signature_;
    pending_signature_.clear();
  }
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
    start_block(event);
  } else if (type == "content_block_delta") {
    apply_delta(event);
  } else if (type == "content_block_stop") {
    stop_block(event);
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

std::string StreamBlock::text() const {
  auto found = block.find("text");
  return found != block.end() && found->is_string() ? found->get<std::string>() : std::string();
}

AssembledTurn assemble_turn(const StreamedTurn& turn, const AgentLoopRequest& request,
                            const std::set<std::string>& answered) {
  AssembledTurn out;
  std::set<std::string> calls = answered;
  for (const auto& slot : turn.blocks) {
    if (!slot || !slot->whole) continue;
    const StreamBlock& block = *slot;
    if (block.type == "text") {
      // The service refuses a text block without text ("text content blocks must be
      // non-empty"), and one of white space alone ("... must contain non-whitespace text").
      std::string text = block.text();
      if (base::trim_whitespace(text).empty()) continue;
      out.content.push_back(block.block);
      out.texts.push_back(text);
      notify(request, &AgentCallbacks::on_text, text);
      continue;
    }
    if (block.type == "tool_use" && !block.complete) continue;
    // A server tool's result goes back only after the call it answers.
    if (auto answers = block.block.find("tool_use_id"); answers != block.block.end()) {
      if (!answers->is_string() || !calls.contains(answers->get<std::string>())) continue;
    }
    out.content.push_back(block.block);
    if (auto id = block.block.find("id"); id != block.block.end() && id->is_string()) {
      calls.insert(id->get<std::string>());
      out.block_ids.push_back(id->get<std::string>());
    }
    if (block.type == "tool_use") {
      out.tool_calls.push_back({text_member(block.block, "id"), text_member(block.block, "name"),
                                block.block.value("input", nlohmann::json::object()), block.input_text});
    } else if (block.type == "bash_code_execution_tool_result") {
      for (const auto& file_id : collect_file_ids(block.block)) notify(request, &AgentCallbacks::on_file, file_id);
    }
  }
  return out;
}

}  // namespace kestrune::providers::anthropic
