// The agent memory commands' handlers: each binds its arguments and the database to its body.
#include "commands/memory/agent_memory_commands.h"
#include "commands/memory/memory_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::memory {
namespace {

struct SaveCompanionArgs {
  std::string companion_id;
  std::vector<std::string> tags;
  std::string content;
};
inline auto describe(records::For<SaveCompanionArgs> r) {
  return r.record("SaveCompanionMemoryArgs", r.required("companionId", &SaveCompanionArgs::companion_id),
                  r.required("tags", &SaveCompanionArgs::tags), r.required("content", &SaveCompanionArgs::content));
}

struct SearchArgs {
  std::string query;
  std::optional<std::string> scope;
  std::optional<records::usize> max_results;
};
inline auto describe(records::For<SearchArgs> r) {
  return r.record("SearchAgentMemoriesArgs", r.required("query", &SearchArgs::query),
                  r.optional("scope", &SearchArgs::scope), r.optional("maxResults", &SearchArgs::max_results));
}

struct LoadCompanionArgs {
  std::string companion_id;
  std::optional<records::usize> max_facts;
};
inline auto describe(records::For<LoadCompanionArgs> r) {
  return r.record("LoadCompanionMemoriesArgs", r.required("companionId", &LoadCompanionArgs::companion_id),
                  r.optional("maxFacts", &LoadCompanionArgs::max_facts));
}

std::optional<std::uint64_t> count_of(const std::optional<records::usize>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

}  // namespace

const shell::Command save_companion_memory_command =
    shell::bind<[](const SaveCompanionArgs& args, db::DatabaseHandle& database) {
      return save_companion_memory(database, args.companion_id, args.tags, args.content);
    }>;
const shell::Command get_memory_stats_command =
    shell::bind<[](db::DatabaseHandle& database) { return get_memory_stats(database); }>;
const shell::Command search_agent_memories_command =
    shell::bind<[](const SearchArgs& args, db::DatabaseHandle& database) {
      return search_agent_memories(database, args.query, args.scope, count_of(args.max_results));
    }>;
const shell::Command load_companion_memories_cmd_command =
    shell::bind<[](const LoadCompanionArgs& args, db::DatabaseHandle& database) {
      return load_companion_memories(database, args.companion_id, count_of(args.max_facts));
    }>;

}  // namespace kestrune::commands::memory
