#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/search.h"
#include "knowledge/startup.h"
#include "runtime/task_pool.h"
#include "temp_folder.h"

namespace kestrune::knowledge {
namespace {

// Several tasks write and search through the one shared handle at once; the handle's lock is
// what keeps the single connection safe, so every write must land and the index stay whole.
TEST(KnowledgeStoreConcurrency, WritersFromSeveralTasksAllLand) {
  testing::TempFolder folder;
  auto shared = open_store_at_startup(folder.path());
  ASSERT_TRUE(shared.has_value());
  {
    auto store = (*shared)->lock();
    KnowledgeConversation c{"conv", "t", std::nullopt, "xai", "grok", "agent", "x", "x", false, std::nullopt};
    ASSERT_TRUE(save_conversation(*store, c).has_value());
  }

  constexpr int kTasks = 8;
  constexpr int kFactsPerTask = 50;
  std::vector<std::future<std::string>> results;
  for (int task = 0; task < kTasks; ++task) {
    results.push_back(runtime::spawn_with_result([shared = *shared, task]() -> std::string {
      for (int i = 0; i < kFactsPerTask; ++i) {
        auto store = shared->lock();
        MemoryFact fact;
        fact.id = "t" + std::to_string(task) + "-" + std::to_string(i);
        fact.category = "fact";
        fact.content = "writer" + std::to_string(task) + " wrote item" + std::to_string(i);
        fact.source_conv_id = "conv";
        fact.created_at = fact.updated_at = "2025-01-01T00:00:00Z";
        if (auto done = knowledge_upsert_fact(*store, fact); !done) return done.error();
        KnowledgeMessage message{"m" + fact.id, "conv", "user", fact.content, task * 1000 + i, "x",
                                 std::nullopt, std::nullopt, std::nullopt, 0, 0};
        if (auto done = save_messages(*store, {message}); !done) return done.error();
        if (auto hits = knowledge_search_facts(*store, "writer" + std::to_string(task), std::nullopt, std::nullopt, 5);
            !hits) {
          return hits.error();
        }
      }
      return {};
    }));
  }
  for (auto& result : results) EXPECT_EQ(result.get(), "");

  auto store = (*shared)->lock();
  EXPECT_EQ(knowledge_count_facts(*store), kTasks * kFactsPerTask);
  EXPECT_EQ(count_messages(*store), kTasks * kFactsPerTask);
  auto hits = knowledge_search_facts(*store, "writer3", std::nullopt, std::nullopt, 1000);
  ASSERT_TRUE(hits.has_value());
  EXPECT_EQ(hits->size(), static_cast<std::size_t>(kFactsPerTask));
}

}  // namespace
}  // namespace kestrune::knowledge
