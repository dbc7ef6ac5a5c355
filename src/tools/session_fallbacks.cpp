// The agent session's fallbacks: project name, knowledge status lines, log label, the blocked
// command of a pseudo batch and the notice for a blocked response stream.
#include <chrono>
#include <filesystem>

#include "base/logger.h"
#include "base/utf8.h"
#include "tools/fallbacks.h"
#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/store.h"
#include "knowledge/timestamps.h"
#include "tools/text_delta.h"

namespace kestrune::commands::agent::support {
namespace {

// The pointer refers into object, so it holds only while object lives and stays unchanged. A value
// that is not an object gives null, which lets the lookups below chain without checking the shape
// first.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  const auto* found = member(object, key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::string> nested_text(const nlohmann::json& object, std::string_view outer, std::string_view key) {
  const auto* inner = member(object, outer);
  return inner ? text_member(*inner, key) : std::nullopt;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) so that a character is not split. With
// max_bytes 80 and a three-byte character starting at offset 79, byte 80 is a continuation byte,
// so the cut moves to 79 and the whole character is dropped.
std::string_view cut_at_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

// Keeps the last path part that is not empty, "." or "/": "/work/demo/" ends in an empty part and
// still gives "demo". An empty path, "/" or a path ending in ".." gives "unknown".
std::string project_name(std::string_view sandbox_path) {
  std::filesystem::path path(sandbox_path);
  std::string last;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == "." || text == "/") continue;
    last = text;
  }
  if (last.empty() || last == "..") return "unknown";
  return base::to_utf8_lossy(last);
}

std::string knowledge_status_text(std::string_view project, std::int64_t fact_count,
                                  const std::optional<std::pair<std::string, std::string>>& last_conversation,
                                  std::int64_t now_unix_seconds) {
  std::string suffix;
  if (last_conversation)
    suffix = " | Last session: \"" + last_conversation->first + "\" (" +
             knowledge::relative_time_at(last_conversation->second, now_unix_seconds) + ")";
  return "\n\nKNOWLEDGE STORE STATUS:\nProject: " + std::string(project) + " | " + std::to_string(fact_count) +
         " stored facts" + suffix;
}

// Returns an empty string, not a status with zero facts, when the memory tools are hidden, there
// is no store or memory is off.
std::string knowledge_status_lines(bool hide_memory_tools, knowledge::KnowledgeStoreHandle* store,
                                   std::string_view sandbox_path) {
  if (hide_memory_tools || !store) return {};
  // Held until the return, so the count and the last conversation are read under the same lock.
  auto locked = store->lock();
  if (!locked->memory_enabled()) return {};
  auto count = knowledge::knowledge_count_facts(*locked);
  const std::string project = project_name(sandbox_path);
  auto last = knowledge::last_project_conversation(*locked, project);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A count that could not be read shows as 0 and a failed conversation lookup drops the suffix,
  // so neither failure removes the status lines.
  return knowledge_status_text(project, count ? *count : 0, last ? *last : std::nullopt, now);
}

std::string session_log_label(const std::optional<std::string>& session_id) { return session_id.value_or("unknown"); }

std::string block_reason(const std::optional<std::string>& guard_reason) {
  return guard_reason.value_or("Security policy");
}

// Only the command is shortened, to at most 80 bytes and without a mark. The number is printed as
// given, so the caller decides where counting starts.
std::string pseudo_batch_block_text(std::size_t number, std::string_view command, std::string_view reason) {
  return "BLOCKED: Command #" + std::to_string(number) + " ('" + std::string(cut_at_boundary(command, 80)) +
         "') blocked by security policy: " + std::string(reason) +
         ". Remove this command from the batch and try again.";
}

// Gives nullopt for an event that reports no failure. For a failure it takes the first text found,
// from the most specific place outwards, and ends in a fixed sentence, so a failure always yields
// a value.
std::optional<std::string> blocked_stream_message(std::string_view event_name, const nlohmann::json& data) {
  if (event_name == "error" || event_name == "response.failed" || event_name == "response.error") {
    // An "error" member may be an object holding a message or a plain string. Both shapes are
    // tried, as text_member passes over an object.
    if (auto message = nested_text(data, "error", "message")) return message;
    if (auto message = text_member(data, "message")) return message;
    if (auto error = text_member(data, "error")) return error;
    return "Request blocked by content moderation";
  }
  if (event_name == "response.completed") {
    const nlohmann::json* response = member(data, "response");
    // Without a "response" member the status is looked for at the top level of data.
    if (!response) response = &data;
    auto status = text_member(*response, "status");
    // A missing status compares unequal to both words, so it counts as an ordinary completion.
    if (status != "failed" && status != "cancelled") return std::nullopt;
    if (auto message = nested_text(*response, "error", "message")) return message;
    if (auto reason = nested_text(*response, "status_details", "reason")) return reason;
    return "Request was blocked or cancelled";
  }
  return std::nullopt;
}

std::string block_notice_payload(std::string_view message) {
  return shell::payload_text(TextDelta{"\n\n**Request blocked**: " + std::string(message) + "\n"});
}

// The result tells whether the event was a failure, not whether a notice went out: with an empty
// emit the log line is still written and true returned.
bool report_blocked_stream_event(std::string_view event_name, const nlohmann::json& data,
                                 const std::function<void(std::string_view, std::string)>& emit) {
  auto message = blocked_stream_message(event_name, data);
  if (!message) return false;
  auto log = base::logger_for("kestrune_lib::commands::agent");
  if (event_name == "response.completed") {
    const nlohmann::json* response = member(data, "response");
    log->warn("Response completed with status={}: {}", text_member(response ? *response : data, "status").value_or(""),
              *message);
  } else {
    log->warn("API content/error event: {}", *message);
  }
  if (emit) emit(kTextDelta.name, block_notice_payload(*message));
  return true;
}

}  // namespace kestrune::commands::agent::support
