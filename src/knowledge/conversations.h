#pragma once
// Saved conversations and their messages.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "knowledge/store.h"
#include "records/declare.h"

namespace kestrune::knowledge {

struct KnowledgeConversation {
  std::string id;
  std::string title;
  std::optional<std::string> project;
  std::string provider;
  std::string model;
  std::string source;
  std::string created_at;
  std::string updated_at;
  bool incognito = false;
  std::optional<std::string> metadata;
};

// The row of conversations.
inline auto describe(records::For<KnowledgeConversation> r) {
  using C = KnowledgeConversation;
  return r.record("KnowledgeConversation", r.required("id", &C::id), r.required("title", &C::title),
                  r.optional("project", &C::project), r.required("provider", &C::provider),
                  r.required("model", &C::model), r.required("source", &C::source),
                  r.required("created_at", &C::created_at), r.required("updated_at", &C::updated_at),
                  r.required("incognito", &C::incognito).stored_as_integer(), r.optional("metadata", &C::metadata));
}

struct ConversationSummary {
  std::string id;
  std::string title;
  std::string source;
  std::string model;
  std::int64_t message_count = 0;
  std::string created_at;
  std::string updated_at;
  bool incognito = false;
};

inline auto describe(records::For<ConversationSummary> r) {
  return r.record("ConversationSummary", r.required("id", &ConversationSummary::id),
                  r.required("title", &ConversationSummary::title), r.required("source", &ConversationSummary::source),
                  r.required("model", &ConversationSummary::model),
                  r.required("message_count", &ConversationSummary::message_count).row("msg_count"),
                  r.required("created_at", &ConversationSummary::created_at),
                  r.required("updated_at", &ConversationSummary::updated_at),
                  r.required("incognito", &ConversationSummary::incognito).stored_as_integer());
}

struct KnowledgeMessage {
  std::string id;
  std::string conversation_id;
  std::string role;
  std::string content;
  std::int64_t seq = 0;
  std::string created_at;
  std::optional<std::string> tool_name;
  std::optional<std::string> tool_args;
  std::optional<std::string> tool_call_id;
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
};

// Also the row of messages.
inline auto describe(records::For<KnowledgeMessage> r) {
  return r.record("KnowledgeMessage", r.required("id", &KnowledgeMessage::id),
                  r.required("conversation_id", &KnowledgeMessage::conversation_id),
                  r.required("role", &KnowledgeMessage::role), r.required("content", &KnowledgeMessage::content),
                  r.required("seq", &KnowledgeMessage::seq), r.required("created_at", &KnowledgeMessage::created_at),
                  r.optional("tool_name", &KnowledgeMessage::tool_name),
                  r.optional("tool_args", &KnowledgeMessage::tool_args),
                  r.optional("tool_call_id", &KnowledgeMessage::tool_call_id),
                  r.required("input_tokens", &KnowledgeMessage::input_tokens),
                  r.required("output_tokens", &KnowledgeMessage::output_tokens));
}

// Writes (or replaces) the conversation row; runs on its own, before the messages are saved.
sqlite::Result<void> save_conversation(KnowledgeStore& store, const KnowledgeConversation& conversation);
// Writes the messages in one transaction: all of them or none.
sqlite::Result<void> save_messages(KnowledgeStore& store, const std::vector<KnowledgeMessage>& messages);
sqlite::Result<void> set_session_incognito(KnowledgeStore& store, const std::string& conversation_id,
                                           bool incognito);

sqlite::Result<std::vector<KnowledgeMessage>> get_messages(KnowledgeStore& store, const std::string& conversation_id);
sqlite::Result<std::int64_t> count_messages(KnowledgeStore& store);
// No row is the error "Query returned no rows".
sqlite::Result<KnowledgeConversation> get_conversation(KnowledgeStore& store, const std::string& id);
sqlite::Result<std::int64_t> count_conversations(KnowledgeStore& store);
sqlite::Result<std::vector<ConversationSummary>> knowledge_list_conversations_page(
    KnowledgeStore& store, std::int64_t limit, std::int64_t offset, const std::optional<std::string>& source);
// Title and updated_at of the project's most recently updated conversation.
sqlite::Result<std::optional<std::pair<std::string, std::string>>> last_project_conversation(
    KnowledgeStore& store, const std::string& project);

// Runs a single-value COUNT statement.
sqlite::Result<std::int64_t> count_rows(KnowledgeStore& store, std::string_view sql);

}  // namespace kestrune::knowledge
