// The knowledge store commands' handlers: each binds its arguments and the store to its body.
#include "commands/knowledge/knowledge_command_table.h"
#include "commands/knowledge/knowledge_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::knowledge {
namespace {

using Count = std::optional<records::usize>;

std::optional<std::uint64_t> count_of(const Count& value) {
  if (!value) return std::nullopt;
  return value->value;
}

struct SearchArgs {
  std::string query;
  std::optional<std::string> category;
  std::optional<std::string> project;
  Count limit;
};
inline auto describe(records::For<SearchArgs> r) {
  return r.record("KnowledgeSearchArgs", r.required("query", &SearchArgs::query),
                  r.optional("category", &SearchArgs::category), r.optional("project", &SearchArgs::project),
                  r.optional("limit", &SearchArgs::limit));
}

struct ListFactsArgs {
  std::optional<std::string> project;
  std::optional<std::string> category;
  Count limit;
};
inline auto describe(records::For<ListFactsArgs> r) {
  return r.record("KnowledgeListFactsArgs", r.optional("project", &ListFactsArgs::project),
                  r.optional("category", &ListFactsArgs::category), r.optional("limit", &ListFactsArgs::limit));
}

struct SaveFactArgs {
  std::string category;
  std::string content;
  std::optional<std::string> project;
  std::optional<std::string> tags;
};
inline auto describe(records::For<SaveFactArgs> r) {
  return r.record("KnowledgeSaveFactArgs", r.required("category", &SaveFactArgs::category),
                  r.required("content", &SaveFactArgs::content), r.optional("project", &SaveFactArgs::project),
                  r.optional("tags", &SaveFactArgs::tags));
}

struct FactIdArgs {
  std::string fact_id;
};
inline auto describe(records::For<FactIdArgs> r) {
  return r.record("KnowledgeFactIdArgs", r.required("factId", &FactIdArgs::fact_id));
}

struct ListConversationsArgs {
  Count limit;
  Count offset;
  std::optional<std::string> source;
};
inline auto describe(records::For<ListConversationsArgs> r) {
  return r.record("KnowledgeListConversationsArgs", r.optional("limit", &ListConversationsArgs::limit),
                  r.optional("offset", &ListConversationsArgs::offset),
                  r.optional("source", &ListConversationsArgs::source));
}

struct ConversationArgs {
  std::string conversation_id;
};
inline auto describe(records::For<ConversationArgs> r) {
  return r.record("KnowledgeConversationArgs", r.required("conversationId", &ConversationArgs::conversation_id));
}

struct MemoryEnabledArgs {
  bool enabled = false;
};
inline auto describe(records::For<MemoryEnabledArgs> r) {
  return r.record("SetMemoryEnabledArgs", r.required("enabled", &MemoryEnabledArgs::enabled));
}

struct IncognitoArgs {
  std::string conversation_id;
  bool incognito = false;
};
inline auto describe(records::For<IncognitoArgs> r) {
  return r.record("SetSessionIncognitoArgs", r.required("conversationId", &IncognitoArgs::conversation_id),
                  r.required("incognito", &IncognitoArgs::incognito));
}

}  // namespace

const shell::Command knowledge_search_command = shell::bind<[](const SearchArgs& args, Store& store) {
  return knowledge_search(store, args.query, args.category, args.project, count_of(args.limit));
}>;
const shell::Command knowledge_stats_command = shell::bind<[](Store& store) { return knowledge_stats(store); }>;
const shell::Command knowledge_list_facts_command = shell::bind<[](const ListFactsArgs& args, Store& store) {
  return knowledge_list_facts(store, args.project, args.category, count_of(args.limit));
}>;
const shell::Command knowledge_save_fact_command = shell::bind<[](const SaveFactArgs& args, Store& store) {
  return knowledge_save_fact(store, args.category, args.content, args.project, args.tags);
}>;
const shell::Command knowledge_forget_fact_command =
    shell::bind<[](const FactIdArgs& args, Store& store) { return knowledge_forget_fact(store, args.fact_id); }>;
const shell::Command knowledge_list_conversations_command =
    shell::bind<[](const ListConversationsArgs& args, Store& store) {
      return knowledge_list_conversations(store, count_of(args.limit), count_of(args.offset), args.source);
    }>;
const shell::Command knowledge_get_messages_command = shell::bind<[](const ConversationArgs& args, Store& store) {
  return knowledge_get_messages(store, args.conversation_id);
}>;
const shell::Command get_memory_enabled_command = shell::bind<[](Store& store) { return get_memory_enabled(store); }>;
const shell::Command set_memory_enabled_command = shell::bind<[](const MemoryEnabledArgs& args, Store& store) {
  return set_memory_enabled(store, args.enabled);
}>;
const shell::Command set_session_incognito_command = shell::bind<[](const IncognitoArgs& args, Store& store) {
  return set_session_incognito(store, args.conversation_id, args.incognito);
}>;

}  // namespace kestrune::commands::knowledge
