// save_memory_fact, search_memories and recall_conversation against the real engine in memory, a
// loopback embedding server and a knowledge store in a temporary file.
#include "commands/memory/memory_agent_tools.h"

#include <gtest/gtest.h>

#include "commands/database_shell.h"
#include "fakes/embedding_server.h"
#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/store.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

using nlohmann::json;

class ExecutorMemoryTools : public testing::DatabaseShell {
 protected:
  void SetUp() override {
    memory_rows("DELETE memory_fact; DELETE memory_project; DELETE supersedes;");
    auto opened = knowledge::KnowledgeStore::open((folder_.path() / "knowledge.db").string());
    ASSERT_TRUE(opened) << opened.error();
    knowledge_ = knowledge::share_store(std::move(*opened));
  }
  MemoryStores stores(fakes::FakeServer& server) {
    MemoryStores stores{handle_.get(), knowledge_.get(), {}};
    stores.embeddings.server_url = server.base_url();
    stores.embeddings.cli_path = "/nonexistent/vecturn";
    return stores;
  }
  static std::vector<float> axis(std::size_t at) {
    std::vector<float> vector(768, 0.0F);
    vector[at] = 1.0F;
    return vector;
  }
  std::vector<knowledge::MemoryFact> knowledge_facts() {
    auto locked = knowledge_->lock();
    return knowledge::knowledge_list_active_facts(*locked, std::nullopt, std::nullopt, 50).value();
  }

  kestrune::testing::TempFolder folder_;
  knowledge::SharedKnowledgeStore knowledge_;
};

TEST_F(ExecutorMemoryTools, RequiredArguments) {
  fakes::FakeServer server;
  const auto s = stores(server);
  for (const json& bad : {json{{"content", 5}}, json{{"content", ""}}, json::array()})
    EXPECT_EQ(save_memory_fact(bad, s), "Error: content is required");
  EXPECT_EQ(search_memories({{"query", nullptr}}, s), "Error: query is required");
  EXPECT_EQ(recall_conversation({{"conversation_id", ""}}, knowledge_.get()), "Error: conversation_id is required");
  EXPECT_EQ(recall_conversation({{"conversation_id", "c"}}, nullptr), "Knowledge store not available.");
}

TEST_F(ExecutorMemoryTools, SaveSupersedeAndHybridSearch) {
  fakes::FakeServer server;
  fakes::serve_embeddings(server, fakes::embedding_answer({axis(3)}));
  const auto s = stores(server);
  const auto first = save_memory_fact({{"content", "Builds use make"}, {"tags", "build"}}, s);
  ASSERT_TRUE(first.starts_with("Saved memory fact memory_fact:")) << first;
  EXPECT_TRUE(first.ends_with(" (fact, 0 tags)")) << first;
  const std::string id = first.substr(18, first.find(' ', 18) - 18);
  const auto second = save_memory_fact(
      {{"content", "Builds use ninja"}, {"tags", {"build", 4, "release"}}, {"category", "decision"},
       {"supersedes", id}},
      s);
  EXPECT_TRUE(second.ends_with(" (decision, 2 tags, supersedes " + id + ")")) << second;
  EXPECT_EQ(memory_rows("SELECT active FROM type::record($id);", {{"id", id}})[0]["active"], false);
  // A supersedes naming no fact still answers success.
  EXPECT_TRUE(save_memory_fact({{"content", "x"}, {"supersedes", "memory_fact:none"}}, s)
                  .ends_with(", supersedes memory_fact:none)"));
  // The hybrid road ignores the filters.
  const auto found = search_memories({{"query", "ninja"}, {"category", "other"}, {"max_results", 3.0}}, s);
  EXPECT_TRUE(found.starts_with("Found ")) << found;
  EXPECT_NE(found.find("[DECISION] (just now) #build #release\n   Builds use ninja\n\n"), std::string::npos) << found;
  EXPECT_TRUE(knowledge_facts().empty());
}

TEST_F(ExecutorMemoryTools, RefusedSaveFallsBackToTheKnowledgeStore) {
  // A vector of the wrong size makes the memory store refuse the fact.
  fakes::FakeServer server;
  fakes::serve_embeddings(server, fakes::embedding_answer({{1.0F, 2.0F}}));
  const auto s = stores(server);
  EXPECT_EQ(save_memory_fact({{"content", "Otters hold hands"}, {"tags", {"a", "b"}}, {"project", "zoo"}}, s),
            "Saved memory fact (fact, 2 tags) — SurrealDB primary failed, stored in SQLite fallback");
  const auto facts = knowledge_facts();
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].tags, R"(["a","b"])");
  EXPECT_EQ(facts[0].project, "zoo");
  EXPECT_EQ(facts[0].id.size(), 36u);
  // The memory store finds nothing, so the knowledge store answers, its tags text unchanged.
  EXPECT_EQ(search_memories({{"query", "otters"}, {"limit", 5}}, s),
            "Found 1 matching facts:\n\n1. [FACT] (just now) [\"a\",\"b\"]\n   Otters hold hands\n\n");
  EXPECT_EQ(search_memories({{"query", "penguins"}}, s), "No matching memories found.");

  ASSERT_TRUE(knowledge_->lock()->set_memory_enabled(false));
  EXPECT_EQ(save_memory_fact({{"content", "y"}}, s), "Memory is disabled — fact not saved.");
  EXPECT_EQ(save_memory_fact({{"content", "y"}}, MemoryStores{handle_.get(), nullptr, s.embeddings})
                .rfind("Error: memory fact not saved: ", 0),
            0u);
}

TEST_F(ExecutorMemoryTools, RecallShowsTheLastMessages) {
  {
    auto locked = knowledge_->lock();
    knowledge::KnowledgeConversation conversation;
    conversation.id = "c1";
    conversation.title = "Planning";
    conversation.created_at = conversation.updated_at = "2025-01-01T00:00:00Z";
    ASSERT_TRUE(knowledge::save_conversation(*locked, conversation));
    std::vector<knowledge::KnowledgeMessage> messages;
    const std::vector<std::pair<std::string, std::string>> script = {
        {"user", "hi"}, {"assistant", "hello"}, {"tool_call", "{}"}, {"tool_result", std::string(301, 'r')},
        {"tool_result", std::string(300, 's')}, {"system", "be brief"}};
    for (int round = 0; round < 20; ++round)
      for (const auto& [role, content] : script) {
        knowledge::KnowledgeMessage message;
        message.seq = static_cast<std::int64_t>(messages.size());
        message.id = "m" + std::to_string(message.seq);
        message.conversation_id = "c1";
        message.role = role;
        message.content = content;
        message.created_at = "2025-01-01T00:00:00Z";
        messages.push_back(message);
      }
    ASSERT_TRUE(knowledge::save_messages(*locked, messages));
  }
  const auto recalled = recall_conversation({{"conversation_id", "c1"}, {"max_messages", 6}}, knowledge_.get());
  EXPECT_EQ(recalled, "Conversation: Planning\nID: c1\nShowing 6 of 120 messages:\n\nHuman: hi\n\nAssistant: hello\n\n"
                      "[Tool call: unknown]\n[Tool result: " + std::string(300, 'r') + "... [truncated]]\n"
                      "[Tool result: " + std::string(300, 's') + "]\nsystem: be brief\n\n");
  EXPECT_NE(recall_conversation({{"conversation_id", "c1"}}, knowledge_.get()).find("Showing 50 of 120 messages"),
            std::string::npos);
  EXPECT_EQ(recall_conversation({{"conversation_id", "none"}}, knowledge_.get()),
            "No messages found for conversation none");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
