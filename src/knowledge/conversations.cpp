#include "knowledge/conversations.h"

#include "knowledge/sqlite_records.h"

namespace kestrune::knowledge {
namespace {

using sqlite::Result;

Result<void> insert_message(sqlite::Statement& insert, const KnowledgeMessage& message) {
  insert.reset();
  if (auto bound = insert.bind_row(records::to_row(message)); !bound) return bound;
  return insert.run();
}

}  // namespace

Result<std::int64_t> count_rows(KnowledgeStore& store, std::string_view sql) {
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  return sqlite::first_row(*statement, [](sqlite::RowReader& row) { return row.integer(0); });
}

Result<void> save_conversation(KnowledgeStore& store, const KnowledgeConversation& conversation) {
  static const std::string sql = sqlite::replace_into("conversations", records::row_names<KnowledgeConversation>());
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_row(records::to_row(conversation)); !bound) return bound;
  return statement->run();
}

Result<void> save_messages(KnowledgeStore& store, const std::vector<KnowledgeMessage>& messages) {
  auto& conn = store.conn();
  if (auto begun = conn.execute_batch("BEGIN DEFERRED"); !begun) return begun;
  auto rollback = [&conn](std::string error) -> Result<void> {
    (void)conn.execute_batch("ROLLBACK");
    return std::unexpected(std::move(error));
  };
  static const std::string sql = sqlite::replace_into("messages", records::row_names<KnowledgeMessage>());
  auto insert = conn.prepare(sql);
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
  static const std::string sql = "SELECT " + sqlite::column_list(records::row_names<KnowledgeMessage>()) +
                                 " FROM messages WHERE conversation_id = ?1 ORDER BY seq";
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, conversation_id); !bound) return std::unexpected(bound.error());
  return sqlite::collect_records<KnowledgeMessage>(*statement);
}

Result<std::int64_t> count_messages(KnowledgeStore& store) { return count_rows(store, "SELECT COUNT(*) FROM messages"); }

Result<KnowledgeConversation> get_conversation(KnowledgeStore& store, const std::string& id) {
  static const std::string sql = "SELECT " + sqlite::column_list(records::row_names<KnowledgeConversation>()) +
                                 " FROM conversations WHERE id = ?1";
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
  return sqlite::first_record<KnowledgeConversation>(*statement);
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
  return sqlite::collect_records<ConversationSummary>(*statement);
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
