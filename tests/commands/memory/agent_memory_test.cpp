// The agent memory commands through the dispatch, and what the memory tools do with the store,
// against the real engine in memory, a loopback embedding server and a temporary knowledge store.
#include <gtest/gtest.h>

#include "commands/database_shell.h"
#include "commands/memory/agent_memory_commands.h"
#include "commands/memory/memory_tool_store.h"
#include "db/memory.h"
#include "db/support/log_capture.h"
#include "fakes/embedding_server.h"
#include "knowledge/facts.h"
#include "knowledge/store.h"

namespace kestrune::commands::memory {
namespace {

using nlohmann::json;

class AgentMemory : public testing::DatabaseShell {
 protected:
  void SetUp() override {
    memory_rows("DELETE memory_fact; DELETE memory_session; DELETE memory_project; DELETE about;");
  }
};

TEST_F(AgentMemory, CompanionFactsAreSavedAndLoadedByScope) {
  const std::string saved =
      ok("save_companion_memory", {{"companionId", "ab"}, {"tags", {"x", "y"}}, {"content", "Likes tea"}});
  ASSERT_TRUE(saved.starts_with("Saved memory fact memory_fact:")) << saved;
  EXPECT_TRUE(saved.ends_with(" (companion:ab scope, 2 tags)")) << saved;
  ok("save_companion_memory", {{"companionId", "a'b\\c"}, {"tags", json::array()}, {"content", "Quoted companion"}});
  ok("save_companion_memory", {{"companionId", "ab"}, {"tags", json::array()}, {"content", "Likes coffee too"}});

  const json loaded = ok("load_companion_memories_cmd", {{"companionId", "ab"}});
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0]["content"], "Likes coffee too");
  EXPECT_EQ(loaded[1]["tags"], json({"x", "y"}));
  EXPECT_EQ(loaded[1]["scope"], "companion:ab");
  EXPECT_FALSE(loaded[1]["ts"].get<std::string>().empty());
  const auto text = app_->invoke("load_companion_memories_cmd", {{"companionId", "ab"}, {"maxFacts", 1}}).json;
  EXPECT_TRUE(text.starts_with(R"([{"ts":")")) << text;

  const json quoted = ok("load_companion_memories_cmd", {{"companionId", "a'b\\c"}});
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_EQ(quoted[0]["content"], "Quoted companion");
  EXPECT_TRUE(ok("load_companion_memories_cmd", {{"companionId", "ab"}, {"maxFacts", 0}}).empty());
  const json fact = memory_rows("SELECT category, embedding FROM memory_fact WHERE content = 'Likes tea';");
  EXPECT_EQ(fact[0]["category"], "companion");
  EXPECT_EQ(fact[0]["embedding"], nullptr);
}

TEST_F(AgentMemory, SearchCoversEveryScopeUnlessOneIsNamed) {
  ok("save_companion_memory", {{"companionId", "ab"}, {"tags", json::array()}, {"content", "Shared word kiwi"}});
  {
    auto guard = handle_->lock();
    ASSERT_TRUE(db::memory::save_fact(*guard->memory, "Global kiwi", "fact", "global", {}, {}, {}, {}));
  }
  EXPECT_EQ(ok("search_agent_memories", {{"query", "kiwi"}}).size(), 2u);
  EXPECT_EQ(ok("search_agent_memories", {{"query", "kiwi"}, {"scope", "all"}}).size(), 2u);
  const json one = ok("search_agent_memories", {{"query", "kiwi"}, {"scope", "companion:ab"}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["content"], "Shared word kiwi");
  EXPECT_EQ(ok("search_agent_memories", {{"query", "kiwi"}, {"maxResults", 1}}).size(), 1u);
  EXPECT_NE(error("search_agent_memories", {{"query", "kiwi"}, {"maxResults", -1}}).find("maxResults"),
            std::string::npos);
}

TEST_F(AgentMemory, StatsText) {
  EXPECT_EQ(ok("get_memory_stats"), "Memory stats:\n- Total facts: 0\n- Sessions: 0\n- Projects: 0");
  ok("save_companion_memory", {{"companionId", "ab"}, {"tags", json::array()}, {"content", "One"}});
  EXPECT_EQ(ok("get_memory_stats"),
            "Memory stats:\n- Total facts: 1\n- By category:\n  - companion: 1\n- Sessions: 0\n- Projects: 0");
  EXPECT_EQ(memory_stats_text(json{{"total_facts", -2},
                                   {"by_category", {{{"category", "a"}, {"count", 2}}, {{"category", 1}, {"count", 1}},
                                                    {{"category", "b"}, {"count", 1.5}}}},
                                   {"sessions", "x"}}),
            "Memory stats:\n- Total facts: 0\n- By category:\n  - a: 2\n- Sessions: 0\n- Projects: 0");
}

TEST(CompanionEntry, RowsWithoutTextContentGiveNoEntry) {
  const auto entries = companion_entries_of({json{{"content", 5}},
                                             json{{"content", "kept"}, {"created_at", 12}, {"tags", {"a", 1, "b"}}},
                                             json("row")});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].ts, "");
  EXPECT_EQ(entries[0].scope, "global");
  EXPECT_EQ(entries[0].tags, (std::vector<std::string>{"a", "b"}));
}

// The memory tools' road: embed, save (or fall back to the knowledge store), search.
class MemoryTools : public AgentMemory {
 protected:
  static std::vector<float> axis(std::size_t at) {
    std::vector<float> vector(768, 0.0F);
    vector[at] = 1.0F;
    return vector;
  }
  db::EmbeddingConfig server_config(fakes::FakeServer& server) {
    db::EmbeddingConfig config;
    config.server_url = server.base_url();
    config.cli_path = "/nonexistent/vecturn";
    return config;
  }
};

TEST_F(MemoryTools, SaveEmbedsSupersedesAndSearchesHybrid) {
  fakes::FakeServer server;
  fakes::serve_embeddings(server, fakes::embedding_answer({axis(7)}));
  const auto config = server_config(server);
  auto first = save_agent_memory_fact(*handle_, nullptr, config, {"The build uses make", {"build"}});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->stored_in, FactStoredIn::Database);
  AgentFactToSave second{"The build uses ninja", {"build"}};
  second.supersedes = first->id;
  second.project = "kestrune";
  auto replaced = save_agent_memory_fact(*handle_, nullptr, config, second);
  ASSERT_TRUE(replaced) << replaced.error();

  const json old_row = memory_rows("SELECT active FROM type::record($id);", {{"id", first->id}});
  EXPECT_EQ(old_row[0]["active"], false);
  EXPECT_EQ(memory_rows("SELECT reason FROM supersedes;")[0]["reason"], "Updated by agent");
  EXPECT_EQ(memory_rows("SELECT embedding FROM type::record($id);", {{"id", replaced->id}})[0]["embedding"].size(),
            768u);

  db::testing::LogCapture log;
  auto found = search_agent_memory(*handle_, config, {"ninja"});
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_TRUE((*found)[0].contains("score"));  // the hybrid road
  EXPECT_TRUE(log.contains("memory_search 'ninja': 1 results (hybrid FTS+vector)"));
}

TEST_F(MemoryTools, WithoutAVectorTheTextSearchFilters) {
  fakes::FakeServer server;
  server.on("GET", "/health", fakes::Reply::json(200, "{}"));
  server.on("POST", "/embed", fakes::Reply::text(500, "overloaded"));
  const auto config = server_config(server);
  AgentFactToSave fact{"Plain fact about otters", {"animals"}};
  fact.scope = "session";
  auto saved = save_agent_memory_fact(*handle_, nullptr, config, fact);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(memory_rows("SELECT embedding FROM type::record($id);", {{"id", saved->id}})[0]["embedding"], nullptr);
  AgentMemoryQuery query{"otters"};
  query.scope = "global";
  EXPECT_TRUE(search_agent_memory(*handle_, config, query)->empty());
  query.scope = "session";
  EXPECT_EQ(search_agent_memory(*handle_, config, query)->size(), 1u);
}

TEST_F(MemoryTools, ARefusedSaveGoesToTheKnowledgeStore) {
  // A vector of the wrong dimension makes the database refuse the fact.
  fakes::FakeServer server;
  fakes::serve_embeddings(server, fakes::embedding_answer({{1.0F, 2.0F}}));
  const auto config = server_config(server);
  auto opened = knowledge::KnowledgeStore::open(":memory:");
  ASSERT_TRUE(opened) << opened.error();
  auto store = knowledge::share_store(std::move(*opened));

  AgentFactToSave fact{"Fallback fact", {"a", "b"}};
  fact.project = "kestrune";
  auto saved = save_agent_memory_fact(*handle_, store.get(), config, fact);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->stored_in, FactStoredIn::KnowledgeStore);
  auto locked = store->lock();
  auto facts = knowledge::knowledge_list_active_facts(*locked, std::nullopt, std::nullopt, 10);
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->size(), 1u);
  EXPECT_EQ((*facts)[0].id, saved->id);
  EXPECT_EQ((*facts)[0].tags, "a, b");
  EXPECT_EQ((*facts)[0].project, "kestrune");

  auto refused = save_agent_memory_fact(*handle_, nullptr, config, fact);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Take error: ")) << refused.error();
}

}  // namespace
}  // namespace kestrune::commands::memory
