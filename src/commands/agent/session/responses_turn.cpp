#include "commands/agent/session/responses_turn.h"

#include <algorithm>

#include "base/logger.h"
#include "base/utf8.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/sse_split.h"
#include "commands/agent/support/fallbacks.h"
#include "net/http_client.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

std::string text_of(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string cut_at_boundary(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

enum class StreamEnd { completed, blocked, dropped };

StreamEnd read_stream(net::ResponseStream& stream, StreamState& state, const AgentEvents& events, int attempt,
                      bool& read_error) {
  std::string buffer;
  std::string carried;  // bytes of a character split between chunks
  while (true) {
    auto chunk = stream.next_chunk();
    if (!chunk) {
      logger()->warn("Stream read error (attempt {}/{}): {}", attempt + 1, kMaxSends, chunk.error().message);
      read_error = true;
      break;
    }
    if (!*chunk) break;
    std::string bytes = carried + **chunk;
    carried.clear();
    // Keep an unfinished character for the next chunk rather than replacing it.
    std::size_t keep = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (need > back) keep = bytes.size() - back;
      break;
    }
    carried = bytes.substr(keep);
    bytes.resize(keep);
    buffer += base::to_utf8_lossy(bytes);
    auto split = parse_sse_lines(buffer);
    buffer = std::move(split.rest);
    for (const auto& event : split.events) {
      if (event.data == "[DONE]") continue;
      if (handle_stream_event(event.event, event.data, state, events)) break;
    }
  }
  if (state.completed) return StreamEnd::completed;
  if (state.blocked) return StreamEnd::blocked;
  return StreamEnd::dropped;
}

}  // namespace

std::int64_t retry_wait_seconds(std::int64_t base, int attempt) {
  if (attempt >= 8) return 120;
  return std::min<std::int64_t>(base << attempt, 120);
}

std::string http_error_message(const std::string& body) {
  json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
    const auto& error = parsed["error"];
    if (error.contains("message") && error["message"].is_string()) return error["message"].get<std::string>();
  }
  if (body.size() <= 500) return body;
  return cut_at_boundary(body, 500) + "...";
}

bool handle_stream_event(const std::string& name, const std::string& data, StreamState& state,
                         const AgentEvents& events) {
  json event = json::parse(data, nullptr, false);
  if (event.is_discarded()) return false;
  if (name == "error" || name == "response.error" || name == "response.failed" || name == "response.completed") {
    if (support::report_blocked_stream_event(name, event, events.sink())) {
      state.blocked = true;
      return true;
    }
    if (name != "response.completed") return false;
    if (event.is_object() && event.contains("output")) {
      state.completed = event;
    } else if (event.is_object() && event.contains("response")) {
      state.completed = event["response"];
    } else {
      state.completed = event;
    }
    return false;
  }
  if (name == "response.output_text.delta") {
    if (event.is_object() && event.contains("delta") && event["delta"].is_string()) {
      events.text_delta(event["delta"].get<std::string>());
    }
    return false;
  }
  if (name == "response.output_item.added") {
    if (!event.is_object() || !event.contains("item")) return false;
    const json& item = event["item"];
    const std::string type = text_of(item, "type");
    support::ToolEvent announced;
    if (type == "function_call") {
      announced = {text_of(item, "call_id"), text_of(item, "name"), "", std::nullopt, "planning", false, std::nullopt};
    } else if (type.ends_with("_call")) {
      std::string id = text_of(item, "call_id");
      if (id.empty()) id = text_of(item, "id");
      announced = {id, type.substr(0, type.size() - 5), "", std::nullopt, "server", true, std::nullopt};
    } else {
      return false;
    }
    events.tool_call(announced);
  }
  return false;
}

std::expected<json, std::string> run_responses_turn(const ResponsesTurn& turn) {
  const AgentEvents& events = *turn.events;
  for (int attempt = 0; attempt < kMaxSends; ++attempt) {
    net::Request request = net::json_request("POST", turn.url, turn.body);
    request.headers.push_back({"Authorization", "Bearer " + turn.api_key});
    request.timeout = run_settings().xai_request_timeout;
    request.stop = turn.stop;
    auto opened = turn.client->open(std::move(request));
    if (!opened) {
      if (attempt >= kMaxSends - 1) {
        return std::unexpected("API call failed after " + std::to_string(attempt + 1) +
                               " attempts: " + opened.error().message);
      }
      const auto wait = retry_wait_seconds(2, attempt);
      logger()->warn("API call failed (attempt {}/{}), retrying in {}s: {}", attempt + 1, kMaxSends, wait,
                     opened.error().message);
      events.text_delta("\n\n*Connection failed, retrying in " + std::to_string(wait) + "s (attempt " +
                        std::to_string(attempt + 1) + "/" + std::to_string(kMaxSends) + ")...*\n");
      if (!pause_run(std::chrono::seconds(wait), turn.stop))
        return std::unexpected(std::string("Agent stopped by user"));
      continue;
    }
    const int status = opened->status();
    if (status < 200 || status > 299) {
      auto body = opened->read_all();
      const std::string message = http_error_message(body ? *body : std::string());
      const bool retry = (status == 429 && attempt < 10) || (status >= 500 && status <= 599 && attempt < 5);
      if (retry) {
        const auto wait = retry_wait_seconds(status == 429 ? 5 : 2, attempt);
        logger()->warn("xAI API error {} (attempt {}/{}), retrying in {}s: {}", status, attempt + 1, kMaxSends, wait,
                       message);
        events.text_delta("\n\n*API error " + std::to_string(status) + ", retrying in " + std::to_string(wait) +
                          "s (attempt " + std::to_string(attempt + 1) + "/" + std::to_string(kMaxSends) + ")...*\n");
        if (!pause_run(std::chrono::seconds(wait), turn.stop)) {
          return std::unexpected(std::string("Agent stopped by user"));
        }
        continue;
      }
      std::string error = "xAI API error (" + std::to_string(status) + "): " + message;
      if (turn.on_final_http_error) turn.on_final_http_error(error);
      return std::unexpected(std::move(error));
    }
    StreamState state;
    bool read_error = false;
    switch (read_stream(*opened, state, events, attempt, read_error)) {
      case StreamEnd::completed:
        return std::move(*state.completed);
      case StreamEnd::blocked:
        return std::unexpected(std::string("Request was blocked by content moderation. Try rephrasing your message."));
      case StreamEnd::dropped:
        break;
    }
    if (attempt >= kMaxSends - 1) break;
    const auto wait = retry_wait_seconds(3, attempt);
    logger()->warn("Stream dropped without response.completed (attempt {}/{}, iteration {}), retrying in {}s{}",
                   attempt + 1, kMaxSends, turn.iteration, wait, read_error ? " (read error)" : "");
    events.text_delta("\n\n*Stream disconnected, retrying in " + std::to_string(wait) + "s (attempt " +
                      std::to_string(attempt + 1) + "/" + std::to_string(kMaxSends) + ")...*\n");
    if (!pause_run(std::chrono::seconds(wait), turn.stop)) return std::unexpected(std::string("Agent stopped by user"));
  }
  return std::unexpected("Stream ended without response.completed event after " + std::to_string(kMaxSends) +
                         " retries (iteration " + std::to_string(turn.iteration) + ")");
}

}  // namespace kestrune::commands::agent::session
