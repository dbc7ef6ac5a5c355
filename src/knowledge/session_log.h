#pragma once
// The journal of one agent run: JSON lines in <sandbox>/logs/agent-sessions, one entry per
// event. Writing never fails a run: every error while writing is dropped.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/declare.h"

namespace kestrune::knowledge {

enum class LogEntryType {
  SessionStart,
  UserMessage,
  ToolCall,
  ToolResult,
  Reasoning,
  AssistantMessage,
  GitCheckpoint,
  SessionEnd,
  Error,
};

inline auto describe(records::For<LogEntryType> e) {
  return e.named("LogEntryType", {{LogEntryType::SessionStart, "session_start"},
                                  {LogEntryType::UserMessage, "user_message"},
                                  {LogEntryType::ToolCall, "tool_call"},
                                  {LogEntryType::ToolResult, "tool_result"},
                                  {LogEntryType::Reasoning, "reasoning"},
                                  {LogEntryType::AssistantMessage, "assistant_message"},
                                  {LogEntryType::GitCheckpoint, "git_checkpoint"},
                                  {LogEntryType::SessionEnd, "session_end"},
                                  {LogEntryType::Error, "error"}});
}

inline constexpr std::string_view kRefusedSessionId = "Invalid session id: it must be a single file name";

struct LogEntry {
  std::string ts;
  std::string session_id;
  std::uint64_t turn = 0;
  LogEntryType type = LogEntryType::SessionStart;
  std::optional<std::string> user_prompt;
  std::optional<std::string> reasoning;
  std::optional<std::string> tool_name;
  std::optional<std::string> tool_args;
  std::optional<std::string> tool_result;
  std::optional<std::string> final_message;
  std::optional<std::string> git_commit;
  std::optional<std::string> model;
};

inline auto describe(records::For<LogEntry> r) {
  return r.record("LogEntry", r.required("ts", &LogEntry::ts), r.required("sessionId", &LogEntry::session_id),
                  r.required("turn", &LogEntry::turn), r.required("type", &LogEntry::type),
                  r.omitted("userPrompt", &LogEntry::user_prompt), r.omitted("reasoning", &LogEntry::reasoning),
                  r.omitted("toolName", &LogEntry::tool_name), r.omitted("toolArgs", &LogEntry::tool_args),
                  r.omitted("toolResult", &LogEntry::tool_result),
                  r.omitted("finalMessage", &LogEntry::final_message),
                  r.omitted("gitCommit", &LogEntry::git_commit), r.omitted("model", &LogEntry::model));
}

// One line of a mission worker's log; the missions subsystem writes and reads its own files.
struct WorkerLogEntry {
  std::string ts;
  std::string session_id;
  records::usize turn = 0;
  std::string entry_type;
  std::optional<std::string> tool_name;
  std::optional<std::string> tool_args;
  std::optional<std::string> tool_result;
  std::optional<std::string> final_message;
  std::optional<std::string> model;
};

inline auto describe(records::For<WorkerLogEntry> r) {
  return r.record("WorkerLogEntry", r.required("ts", &WorkerLogEntry::ts),
                  r.required("sessionId", &WorkerLogEntry::session_id), r.required("turn", &WorkerLogEntry::turn),
                  r.required("entryType", &WorkerLogEntry::entry_type),
                  r.optional_omitted("toolName", &WorkerLogEntry::tool_name),
                  r.optional_omitted("toolArgs", &WorkerLogEntry::tool_args),
                  r.optional_omitted("toolResult", &WorkerLogEntry::tool_result),
                  r.optional_omitted("finalMessage", &WorkerLogEntry::final_message),
                  r.optional_omitted("model", &WorkerLogEntry::model));
}

// The sandbox's log folder: sandbox/logs/agent-sessions.
std::filesystem::path session_log_folder(const std::filesystem::path& sandbox);

class SessionLogger {
 public:
  // Creates the log folder and fixes the file name from the current UTC minute; writes nothing.
  // An id that does not fit inside one file name is refused with kRefusedSessionId.
  static std::expected<SessionLogger, std::string> open(const std::string& sandbox_path, const std::string& session_id);
  static std::expected<SessionLogger, std::string> open_at(const std::string& sandbox_path,
                                                           const std::string& session_id,
                                                           std::int64_t unix_seconds);

  const std::filesystem::path& path() const { return path_; }
  const std::string& session_id() const { return session_id_; }
  std::uint64_t turn() const { return turn_; }
  // Called by the agent loop after each completed step.
  void advance_turn() { ++turn_; }

  // Appends the entry as one compact JSON line; the file is opened and closed for each entry.
  void append(const LogEntry& entry) const;

  void log_session_start(std::string_view model, std::string_view sandbox_path) const;
  void log_user_message(std::string_view text) const;
  void log_tool_call(std::string_view tool, std::string_view arguments_json) const;
  void log_tool_result(std::string_view tool, std::string_view result) const;
  void log_assistant_message(std::string_view text) const;
  void log_git_checkpoint(std::string_view short_hash, std::string_view message) const;
  void log_error(std::string_view text) const;

 private:
  SessionLogger(std::filesystem::path path, std::string session_id)
      : path_(std::move(path)), session_id_(std::move(session_id)) {}
  LogEntry entry(LogEntryType type, std::uint64_t turn) const;

  std::filesystem::path path_;
  std::string session_id_;
  std::uint64_t turn_ = 0;
};

// One line as an entry, or nothing when the line is not a valid entry.
std::optional<LogEntry> decode_log_entry(std::string_view line);

}  // namespace kestrune::knowledge
