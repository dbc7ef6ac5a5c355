#include "knowledge/session_log.h"

#include <array>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "knowledge/timestamps.h"
#include "knowledge/tool_summaries.h"

namespace kestrune::knowledge {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 9> kTypeNames = {
    "session_start",     "user_message",   "tool_call",   "tool_result", "reasoning",
    "assistant_message", "git_checkpoint", "session_end", "error",
};

struct OptionalKey {
  const char* key;
  std::optional<std::string> LogEntry::*field;
};
constexpr std::array<OptionalKey, 8> kOptionalKeys = {{
    {"userPrompt", &LogEntry::user_prompt},
    {"reasoning", &LogEntry::reasoning},
    {"toolName", &LogEntry::tool_name},
    {"toolArgs", &LogEntry::tool_args},
    {"toolResult", &LogEntry::tool_result},
    {"finalMessage", &LogEntry::final_message},
    {"gitCommit", &LogEntry::git_commit},
    {"model", &LogEntry::model},
}};

void put_optional(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

std::string dump(const Json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_entry_key(std::string_view key) {
  if (key == "ts" || key == "sessionId" || key == "turn" || key == "type") return true;
  for (const auto& optional : kOptionalKeys) {
    if (key == optional.key) return true;
  }
  return false;
}

}  // namespace

std::string_view log_entry_type_name(LogEntryType type) { return kTypeNames[static_cast<std::size_t>(type)]; }

std::optional<LogEntryType> log_entry_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (kTypeNames[i] == name) return static_cast<LogEntryType>(i);
  }
  return std::nullopt;
}

std::filesystem::path session_log_folder(const std::filesystem::path& sandbox) {
  return sandbox / "logs" / "agent-sessions";
}

std::expected<SessionLogger, std::string> SessionLogger::open(const std::string& sandbox_path,
                                                              const std::string& session_id) {
  return open_at(sandbox_path, session_id, unix_seconds_now());
}

std::expected<SessionLogger, std::string> SessionLogger::open_at(const std::string& sandbox_path,
                                                                 const std::string& session_id,
                                                                 std::int64_t unix_seconds) {
  const auto folder = session_log_folder(sandbox_path);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create log directory: " + error.message());
  const std::string name = "session-" + session_id + "-" + format_file_minute(unix_seconds) + ".jsonl";
  return SessionLogger(folder / name, session_id);
}

void SessionLogger::append(const LogEntry& entry) const {
  const std::string line = encode_log_entry(entry) + "\n";
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) return;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

LogEntry SessionLogger::entry(LogEntryType type, std::uint64_t turn) const {
  LogEntry e;
  e.ts = now_iso8601();
  e.session_id = session_id_;
  e.turn = turn;
  e.type = type;
  return e;
}

void SessionLogger::log_session_start(std::string_view model, std::string_view sandbox_path) const {
  auto e = entry(LogEntryType::SessionStart, 0);
  e.user_prompt = "sandbox: " + std::string(sandbox_path);
  e.model = std::string(model);
  append(e);
}

void SessionLogger::log_user_message(std::string_view text) const {
  auto e = entry(LogEntryType::UserMessage, turn_);
  e.user_prompt = session_log_truncate(text, 300);
  append(e);
}

void SessionLogger::log_tool_call(std::string_view tool, std::string_view arguments_json) const {
  auto e = entry(LogEntryType::ToolCall, turn_);
  e.tool_name = std::string(tool);
  e.tool_args = session_log_tool_summary(tool, arguments_json);
  append(e);
}

void SessionLogger::log_tool_result(std::string_view tool, std::string_view result) const {
  auto e = entry(LogEntryType::ToolResult, turn_);
  e.tool_name = std::string(tool);
  e.tool_result = session_log_tool_result(tool, result);
  append(e);
}

void SessionLogger::log_assistant_message(std::string_view text) const {
  auto e = entry(LogEntryType::AssistantMessage, turn_);
  e.final_message = session_log_truncate(text, 300);
  append(e);
}

void SessionLogger::log_git_checkpoint(std::string_view short_hash, std::string_view message) const {
  auto e = entry(LogEntryType::GitCheckpoint, turn_);
  e.git_commit = std::string(short_hash) + " \u2014 " + std::string(message);
  append(e);
}

void SessionLogger::log_error(std::string_view text) const {
  auto e = entry(LogEntryType::Error, turn_);
  e.tool_result = session_log_truncate(text, 300);
  append(e);
}

std::string encode_log_entry(const LogEntry& entry) {
  Json object;
  object["ts"] = entry.ts;
  object["sessionId"] = entry.session_id;
  object["turn"] = entry.turn;
  object["type"] = log_entry_type_name(entry.type);
  for (const auto& optional : kOptionalKeys) put_optional(object, optional.key, entry.*optional.field);
  return dump(object);
}

std::optional<LogEntry> decode_log_entry(std::string_view line) {
  // A known key given twice makes the line invalid; the parser would otherwise keep the last.
  bool duplicate = false;
  std::vector<std::string> seen;
  const nlohmann::json::parser_callback_t watch_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_entry_key(key)) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) duplicate = true;
        seen.push_back(key);
      }
    }
    return true;
  };
  const auto value = nlohmann::json::parse(line, watch_keys, false);
  if (duplicate || !value.is_object()) return std::nullopt;

  const auto ts = value.find("ts");
  const auto session_id = value.find("sessionId");
  const auto turn = value.find("turn");
  const auto type = value.find("type");
  if (ts == value.end() || !ts->is_string() || session_id == value.end() || !session_id->is_string()) {
    return std::nullopt;
  }
  if (turn == value.end() || !(turn->is_number_unsigned() || (turn->is_number_integer() && turn->get<std::int64_t>() >= 0))) {
    return std::nullopt;
  }
  if (type == value.end() || !type->is_string()) return std::nullopt;
  const auto kind = log_entry_type_from_name(type->get_ref<const std::string&>());
  if (!kind) return std::nullopt;

  LogEntry entry;
  entry.ts = ts->get<std::string>();
  entry.session_id = session_id->get<std::string>();
  entry.turn = turn->get<std::uint64_t>();
  entry.type = *kind;
  for (const auto& optional : kOptionalKeys) {
    const auto found = value.find(optional.key);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return std::nullopt;
    entry.*optional.field = found->get<std::string>();
  }
  return entry;
}

std::string encode_worker_log_entry(const WorkerLogEntry& entry) {
  Json object;
  object["ts"] = entry.ts;
  object["sessionId"] = entry.session_id;
  object["turn"] = entry.turn;
  object["entryType"] = entry.entry_type;
  put_optional(object, "toolName", entry.tool_name);
  put_optional(object, "toolArgs", entry.tool_args);
  put_optional(object, "toolResult", entry.tool_result);
  put_optional(object, "finalMessage", entry.final_message);
  put_optional(object, "model", entry.model);
  return dump(object);
}

}  // namespace kestrune::knowledge
