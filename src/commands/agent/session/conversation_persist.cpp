#include "commands/agent/session/conversation_persist.h"

#include <filesystem>

#include "base/uuid.h"
#include "base/logger.h"
#include "commands/agent/session/text_cuts.h"
#include "knowledge/store.h"
#include "knowledge/timestamps.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::session {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

constexpr std::string_view kConversationSql =
    "INSERT OR REPLACE INTO conversations\n"
    "             (id, title, project, provider, model, source, created_at, updated_at, incognito, metadata)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
constexpr std::string_view kMessageSql =
    "INSERT OR REPLACE INTO messages\n"
    "                 (id, conversation_id, role, content, seq, created_at, tool_name, tool_args, tool_call_id, "
    "input_tokens, output_tokens)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

knowledge::sqlite::Result<void> write_messages(knowledge::sqlite::Connection& conn, const std::string& conversation_id,
                                               const std::vector<knowledge::KnowledgeMessage>& rows) {
  if (auto begun = conn.execute_batch("BEGIN IMMEDIATE"); !begun) return begun;
  auto rollback = [&conn](std::string error) -> knowledge::sqlite::Result<void> {
    (void)conn.execute_batch("ROLLBACK");
    return std::unexpected(std::move(error));
  };
  // A second save of the same run must not leave the first one's rows beside the new ones.
  auto cleared = conn.prepare("DELETE FROM messages WHERE conversation_id = ?1");
  if (!cleared) return rollback(cleared.error());
  if (auto bound = cleared->bind(1, conversation_id); !bound) return rollback(bound.error());
  if (auto ran = cleared->run(); !ran) return rollback(ran.error());
  for (const auto& row : rows) {
    auto insert = conn.prepare(kMessageSql);
    if (!insert) return rollback(insert.error());
    auto bound = insert->bind_all(row.id, row.conversation_id, row.role, row.content, row.seq, row.created_at,
                                  row.tool_name, row.tool_args, row.tool_call_id, row.input_tokens,
                                  row.output_tokens);
    if (!bound) return rollback(bound.error());
    if (auto ran = insert->run(); !ran) return rollback(ran.error());
  }
  if (auto committed = conn.execute_batch("COMMIT"); !committed) return rollback(committed.error());
  return {};
}

}  // namespace

std::string conversation_title(const std::vector<AgentChatMessage>& history) {
  for (const auto& message : history) {
    if (message.role != "user") continue;
    if (!message.content) return "Agent session";
    std::string title = trimmed(*message.content);
    if (title.size() <= 80) return title;
    return std::string(byte_prefix(title, 77)) + "...";
  }
  return "Agent session";
}

std::optional<std::string> conversation_project(const std::string& project_path) {
  std::filesystem::path path(project_path);
  // "/home/u/app/" names app, as the folder's own name would.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  const std::string name = path.filename().string();
  if (name.empty() || name == ".." || name == "." || name == "/") return std::nullopt;
  return name;
}

std::vector<knowledge::KnowledgeMessage> conversation_message_rows(const std::string& conversation_id,
                                                                   const std::vector<AgentChatMessage>& history,
                                                                   const std::string& created_at) {
  std::vector<knowledge::KnowledgeMessage> rows;
  for (std::size_t seq = 0; seq < history.size(); ++seq) {
    const auto& message = history[seq];
    const bool has_content = message.content && !message.content->empty();
    if (!has_content && !message.tool_calls) continue;
    knowledge::KnowledgeMessage row;
    row.id = base::uuid_v4_text();
    row.conversation_id = conversation_id;
    row.role = message.role;
    row.content = message.content.value_or("");
    row.seq = static_cast<std::int64_t>(seq);
    row.created_at = created_at;
    if (message.tool_calls) {
      if (!message.tool_calls->empty()) {
        const auto& first = message.tool_calls->front();
        row.tool_name = first.name;
        row.tool_args = first.arguments;
        row.tool_call_id = first.id;
      }
    } else {
      row.tool_call_id = message.tool_call_id;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void persist_conversation(shell::AppHandle& app, const std::string& conversation_id, const std::string& model,
                          const std::vector<AgentChatMessage>& history, const std::string& project_path,
                          bool incognito) {
  auto store = app.state<knowledge::KnowledgeStoreHandle>();
  if (!store) {
    logger()->warn("Knowledge store not available \u2014 skipping conversation persistence");
    return;
  }
  auto locked = store->lock();
  auto& conn = locked->conn();
  const std::string title = conversation_title(history);
  const std::string now = knowledge::now_iso8601();
  auto statement = conn.prepare(kConversationSql);
  knowledge::sqlite::Result<void> saved = statement ? knowledge::sqlite::Result<void>{}
                                                    : std::unexpected(statement.error());
  if (saved) {
    saved = statement->bind_all(conversation_id, title, conversation_project(project_path), std::string("xai"), model,
                                std::string("agent"), now, now, std::int64_t{incognito ? 1 : 0},
                                std::optional<std::string>());
  }
  if (saved) saved = statement->run();
  if (!saved) {
    logger()->error("Failed to persist conversation: {}", saved.error());
    return;
  }
  const auto rows = conversation_message_rows(conversation_id, history, now);
  if (auto written = write_messages(conn, conversation_id, rows); !written) {
    logger()->error("Failed to persist messages: {}", written.error());
    return;
  }
  logger()->info("Persisted conversation {} ({} messages) to knowledge store", conversation_id, rows.size());
}

}  // namespace kestrune::commands::agent::session
