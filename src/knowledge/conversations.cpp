#include "knowledge/conversations.h"

namespace kestrune::knowledge {
namespace {

using sqlite::Result;

KnowledgeMessage message_from_row(sqlite::RowReader& row) {
  KnowledgeMessage message;
  message.id = row.text(0);
  message.conversation_id = row.text(1);
  message.role = row.text(2);
  message.content = row.text(3);
  message.seq = row.integer(4);
  message.created_at = row.text(5);
  message.tool_name = row.optional_text(6);
  message.tool_args = row.optional_text(7);
  message.tool_call_id = row.optional_text(8);
  message.input_tokens = row.integer(9);
  message.output_tokens = row.integer(10);
  return message;
}

Result<void> insert_message(sqlite::Statement& insert, const KnowledgeMessage& m) {
  insert.reset();
  if (auto bound = insert.bind_all(m.id, m.conversation_id, m.role, m.content, m.seq, m.created_at, m.tool_name,
                                   m.tool_args, m.tool_call_id, m.input_tokens, m.output_tokens);
      !bound) {
    return bound;
  }
  return insert.run();
}

}  // namespace

Result<std::int64_t> count_rows(KnowledgeStore& store, std::string_view sql) {
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  return sqlite::first_row(*statement, [](sqlite::RowReader& row) { return row.integer(0); });
}

Result<void> save_conversation(KnowledgeStore& store, const KnowledgeConversation& c) {
  auto statement = store.conn().prepare(
      "INSERT OR REPLACE INTO conversations\n"
      "             (id, title, project, provider, model, source, created_at, updated_at, incognito, metadata)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(c.id, c.title, c.project, c.provider, c.model, c.source, c.created_at,
                                       c.updated_at, std::int64_t{c.incognito ? 1 : 0}, c.metadata);
      !bound) {
    return bound;
  }
  return statement->run();
}

Result<void> save_messages(KnowledgeStore& store, const std::vector<KnowledgeMessage>& messages) {
  auto& conn = store.conn();
  if (auto begun = conn.execute_batch("BEGIN DEFERRED"); !begun) return begun;
  auto rollback = [&conn](std::string error) -> Result<void> {
    (void)conn.execute_batch("ROLLBACK");
    return std::unexpected(std::move(error));
  };
  auto insert = conn.prepare(
      "INSERT OR REPLACE INTO messages\n"
      "             (id, conversation_id, role, content, seq, created_at, tool_name, tool_args, tool_call_id, "
      "input_tokens, output_tokens)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (!insert) return rollback(insert.error());
  for (const auto& message : messages) {
    if (auto done = insert_message(*insert, message); !done) return rollback(done.error());
  }
  if (auto committed = conn.execute_batch("COMMIT"); !committed) return rollback(committed.error());
  return {};
}

Result<void> set_session_incognito(KnowledgeStore& store, const std::string& conversation_id, bool incognito) {
  auto statement = store.conn().prepare("UPDATE conversations SET incognito = ?1 WHERE id = ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(std::int64_t{incognito ? 1 : 0}, conversation_id); !bound) return bound;
  return statement->run();
}

Result<std::vector<KnowledgeMessage>> get_messages(KnowledgeStore& store, const std::string& conversation_id) {
  auto statement = store.conn().prepare(
      "SELECT id, conversation_id, role, content, seq, created_at, tool_name, tool_args, tool_call_id, "
      "input_tokens, output_tokens\n"
      "             FROM messages WHERE conversation_id = ?1 ORDER BY seq");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, conversation_id); !bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, message_from_row);
}

Result<std::int64_t> count_messages(KnowledgeStore& store) { return count_rows(store, "SELECT COUNT(*) FROM messages"); }

Result<KnowledgeConversation> get_conversation(KnowledgeStore& store, const std::string& id) {
  auto statement = store.conn().prepare(
      "SELECT id, title, project, provider, model, source, created_at, updated_at, incognito, metadata\n"
      "             FROM conversations WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
  return sqlite::first_row(*statement, [](sqlite::RowReader& row) {
    KnowledgeConversation c;
    c.id = row.text(0);
    c.title = row.text(1);
    c.project = row.optional_text(2);
    c.provider = row.text(3);
    c.model = row.text(4);
    c.source = row.text(5);
    c.created_at = row.text(6);
    c.updated_at = row.text(7);
    c.incognito = row.integer(8) != 0;
    c.metadata = row.optional_text(9);
    return c;
  });
}

Result<std::int64_t> count_conversations(KnowledgeStore& store) {
  return count_rows(store, "SELECT COUNT(*) FROM conversations");
}

Result<std::vector<ConversationSummary>> knowledge_list_conversations_page(KnowledgeStore& store, std::int64_t limit,
                                                                          std::int64_t offset,
                                                                          const std::optional<std::string>& source) {
  std::string sql =
      "SELECT c.id, c.title, c.source, c.model, c.created_at, c.updated_at, c.incognito,\n"
      "                    COALESCE((SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id), 0) as msg_count\n"
      "             FROM conversations c";
  if (source) sql += " WHERE c.source = ?3";
  sql += " ORDER BY c.updated_at DESC LIMIT ?1 OFFSET ?2";
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  auto bound = source ? statement->bind_all(limit, offset, *source) : statement->bind_all(limit, offset);
  if (!bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, [](sqlite::RowReader& row) {
    ConversationSummary summary;
    summary.id = row.text(0);
    summary.title = row.text(1);
    summary.source = row.text(2);
    summary.model = row.text(3);
    summary.created_at = row.text(4);
    summary.updated_at = row.text(5);
    summary.incognito = row.integer(6) != 0;
    summary.message_count = row.integer(7);
    return summary;
  });
}

Result<std::optional<std::pair<std::string, std::string>>> last_project_conversation(KnowledgeStore& store,
                                                                                    const std::string& project) {
  auto statement = store.conn().prepare(
      "SELECT title, updated_at FROM conversations\n"
      "             WHERE project = ?1\n"
      "             ORDER BY updated_at DESC LIMIT 1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, project); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::pair<std::string, std::string>>{};
  sqlite::RowReader reader(*statement);
  std::pair<std::string, std::string> found{reader.text(0), reader.text(1)};
  if (reader.error()) return std::unexpected(*reader.error());
  return std::optional(std::move(found));
}

}  // namespace kestrune::knowledge
