#include <gtest/gtest.h>

#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/search.h"
#include "store_test_support.h"

namespace kestrune::knowledge {
namespace {

using testing::execute;
using testing::query_integer;

MemoryFact fact(std::string id, std::string content, std::optional<std::string> project = {},
                std::string category = "fact", std::string updated_at = "2025-01-01T00:00:00Z") {
  MemoryFact f;
  f.id = std::move(id);
  f.category = std::move(category);
  f.content = std::move(content);
  f.project = std::move(project);
  f.created_at = "2025-01-01T00:00:00Z";
  f.updated_at = std::move(updated_at);
  return f;
}

class Facts : public ::testing::Test {
 protected:
  void add(const MemoryFact& f) {
    auto done = knowledge_upsert_fact(store, f);
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  std::vector<std::string> search_ids(std::string_view text, std::optional<std::string> project = {},
                                      std::optional<std::string> category = {}) {
    auto hits = knowledge_search_facts(store, text, project, category, 50);
    EXPECT_TRUE(hits.has_value()) << text << ": " << (hits ? "" : hits.error());
    std::vector<std::string> ids;
    if (hits) {
      for (const auto& hit : *hits) ids.push_back(hit.id);
    }
    return ids;
  }
  // The index agrees with its content table (FTS5's own check).
  void expect_index_consistent() {
    auto done = store.conn().execute_batch("INSERT INTO memory_facts_fts(memory_facts_fts, rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(done.has_value()) << done.error();
  }
  KnowledgeStore store = testing::open_memory_store();
};

TEST_F(Facts, UpsertListAndCount) {
  add(fact("a", "alpha", "shop", "decision", "2025-01-01T00:00:00Z"));
  add(fact("b", "beta", "shop", "fact", "2025-01-03T00:00:00Z"));
  add(fact("c", "gamma", std::nullopt, "fact", "2025-01-02T00:00:00Z"));

  auto all = knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10);
  ASSERT_TRUE(all.has_value()) << all.error();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].id, "b");
  EXPECT_EQ((*all)[1].id, "c");
  EXPECT_FALSE((*all)[1].project.has_value());
  EXPECT_FALSE((*all)[1].superseded_by.has_value());

  struct Case {
    std::optional<std::string> project, category;
    std::int64_t limit;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"shop", std::nullopt, 10, {"b", "a"}},
      {"shop", "decision", 10, {"a"}},
      {std::nullopt, "fact", 10, {"b", "c"}},
      {std::nullopt, std::nullopt, 1, {"b"}},
      {"nowhere", std::nullopt, 10, {}},
  };
  for (const auto& c : cases) {
    auto listed = knowledge_list_active_facts(store, c.project, c.category, c.limit);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> ids;
    for (const auto& f : *listed) ids.push_back(f.id);
    EXPECT_EQ(ids, c.ids) << c.project.value_or("-") << "/" << c.category.value_or("-");
  }
  EXPECT_EQ(knowledge_count_facts(store), 3);
}

TEST_F(Facts, UpsertReplacesTheWholeRow) {
  auto first = fact("a", "first words");
  first.superseded_by = "x";
  add(first);
  auto second = fact("a", "second words");
  second.created_at = "2030-01-01T00:00:00Z";
  add(second);
  auto listed = knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].content, "second words");
  EXPECT_EQ((*listed)[0].created_at, "2030-01-01T00:00:00Z");
}

TEST_F(Facts, IntegerConfidenceReadsAsReal) {
  execute(store, "INSERT INTO memory_facts (id, category, content, confidence, created_at, updated_at) "
                 "VALUES ('a', 'fact', 'x', 1, 't', 't')");
  auto listed = knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10);
  ASSERT_TRUE(listed.has_value());
  EXPECT_DOUBLE_EQ((*listed)[0].confidence, 1.0);
}

TEST_F(Facts, NullInRequiredColumnFailsTheList) {
  execute(store, "INSERT INTO memory_facts (id, category, content, confidence, created_at, updated_at) "
                 "VALUES ('a', 'fact', 'x', NULL, 't', 't')");
  auto listed = knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), "Invalid column type Null at index: 7, name: confidence");
}

TEST_F(Facts, SourcesMustExist) {
  auto orphan = fact("a", "x");
  orphan.source_conv_id = "missing";
  auto done = knowledge_upsert_fact(store, orphan);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "FOREIGN KEY constraint failed");
}

TEST_F(Facts, SupersededAndForgottenFactsDropOut) {
  add(fact("a", "tabs for indentation"));
  add(fact("b", "spaces for indentation"));
  add(fact("c", "indentation is four wide"));
  ASSERT_TRUE(knowledge_supersede_fact(store, "a", "b").has_value());
  ASSERT_TRUE(knowledge_supersede_fact(store, "c", kForgottenFact).has_value());
  ASSERT_TRUE(knowledge_supersede_fact(store, "no-such-fact", "b").has_value());

  EXPECT_EQ(knowledge_count_facts(store), 1);
  auto listed = knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, "b");
  EXPECT_EQ(search_ids("indentation"), std::vector<std::string>{"b"});
  EXPECT_EQ(testing::query_text(store, "SELECT superseded_by FROM memory_facts WHERE id='c'"), "forgotten");
  EXPECT_NE(testing::query_text(store, "SELECT updated_at FROM memory_facts WHERE id='a'"), "2025-01-01T00:00:00Z");
  expect_index_consistent();
}

TEST_F(Facts, FullTextIndexFollowsInsertReplaceAndSupersede) {
  add(fact("a", "the cache uses redis", std::nullopt));
  EXPECT_EQ(search_ids("redis"), std::vector<std::string>{"a"});

  // Replacing the row must drop its old words from the index, not leave a stale hit.
  add(fact("a", "the cache uses memcached"));
  EXPECT_TRUE(search_ids("redis").empty());
  EXPECT_EQ(search_ids("memcached"), std::vector<std::string>{"a"});
  add(fact("b", "redis for queues"));
  EXPECT_EQ(search_ids("redis"), std::vector<std::string>{"b"});
  expect_index_consistent();

  // Bringing a superseded fact back by upsert makes it findable again.
  ASSERT_TRUE(knowledge_supersede_fact(store, "a", "b").has_value());
  EXPECT_TRUE(search_ids("memcached").empty());
  add(fact("a", "the cache uses memcached"));
  EXPECT_EQ(search_ids("memcached"), std::vector<std::string>{"a"});
  expect_index_consistent();
  EXPECT_EQ(query_integer(store, "SELECT COUNT(*) FROM memory_facts_fts WHERE memory_facts_fts MATCH 'cache'"), 1);
}

TEST_F(Facts, SearchMatchesContentAndTagsWithEveryWord) {
  auto tagged = fact("a", "deploys run on friday", "shop");
  tagged.tags = R"(["release","ops"])";
  tagged.confidence = 0.7;
  add(tagged);
  add(fact("b", "release notes go in CHANGELOG", "shop", "pattern"));
  add(fact("c", "release train is weekly", "blog"));

  EXPECT_EQ(search_ids("ops friday"), std::vector<std::string>{"a"});
  EXPECT_EQ(search_ids("release", std::string("blog")), std::vector<std::string>{"c"});
  EXPECT_EQ(search_ids("release", std::string("shop"), std::string("pattern")), std::vector<std::string>{"b"});
  EXPECT_EQ(search_ids("release", std::nullopt, std::string("pattern")), std::vector<std::string>{"b"});
  EXPECT_TRUE(search_ids("release missingword").empty());

  auto hits = knowledge_search_facts(store, "friday", std::nullopt, std::nullopt, 5);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].tags, R"(["release","ops"])");
  EXPECT_DOUBLE_EQ((*hits)[0].confidence, 0.7);
  EXPECT_LT((*hits)[0].rank, 0.0);
}

TEST_F(Facts, HitsComeBestFirst) {
  add(fact("weak", "sqlite is used somewhere among many other words in a long sentence about storage"));
  add(fact("strong", "sqlite sqlite sqlite"));
  auto hits = knowledge_search_facts(store, "sqlite", std::nullopt, std::nullopt, 5);
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0].id, "strong");
  EXPECT_LE((*hits)[0].rank, (*hits)[1].rank);
  EXPECT_EQ(knowledge_search_facts(store, "sqlite", std::nullopt, std::nullopt, 1)->size(), 1u);
}

TEST_F(Facts, SearchIsEmptyWhenMemoryIsOffOrTextIsBlank) {
  add(fact("a", "alpha"));
  EXPECT_TRUE(search_ids(" \t\n ").empty());
  ASSERT_TRUE(store.set_memory_enabled(false).has_value());
  EXPECT_TRUE(search_ids("alpha").empty());
  // Listing and counting do not look at the switch.
  EXPECT_EQ(knowledge_list_active_facts(store, std::nullopt, std::nullopt, 10)->size(), 1u);
  EXPECT_EQ(knowledge_count_facts(store), 1);
}

TEST(FactMatchQuery, CleansEveryWordIntoAQuotedPhrase) {
  struct Case {
    const char* text;
    const char* query;
  };
  const Case cases[] = {
      {"cache-key  api::v2!", R"("cache-key" AND "apiv2")"},
      {"hello", R"("hello")"},
      {"snake_case x", R"("snake_case" AND "x")"},
      {"\"quoted phrase\"", R"("quoted" AND "phrase")"},
      {"a OR b", R"("a" AND "OR" AND "b")"},
      {"NEAR(a b)", R"("NEARa" AND "b")"},
      {"pre* content:secret ^start", R"("pre" AND "contentsecret" AND "start")"},
      {"!!! ???", R"("")"},
      {"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xD9\xA3\xC2\xB2", "\"caf\xC3\xA9\" AND \"\xE4\xB8\xAD\xE6\x96\x87\" AND \"\xD9\xA3\xC2\xB2\""},
      {"x\xE2\x80\x83y", R"("x" AND "y")"},  // an em space separates words
      {"bad\xFFutf8", R"("badutf8")"},
  };
  for (const auto& c : cases) EXPECT_EQ(fact_match_query(c.text), c.query) << c.text;
}

TEST_F(Facts, QuerySyntaxAndInjectionAttemptsNeverFail) {
  add(fact("a", "alpha beta"));
  const char* texts[] = {
      "\"", "\"\"", "'", "alpha\"", "alpha OR beta", "NOT alpha", "alpha AND", "(alpha", "alpha)", "*", "alpha*",
      "content:alpha", "{content tags}: alpha", "NEAR(alpha beta, 2)", "alpha'; DROP TABLE memory_facts; --",
      "' OR 1=1 --", "\xFF\xFE", "-", "^alpha", "+alpha",
  };
  for (const char* text : texts) {
    auto hits = knowledge_search_facts(store, text, std::nullopt, std::nullopt, 10);
    EXPECT_TRUE(hits.has_value()) << text << ": " << (hits ? "" : hits.error());
  }
  EXPECT_EQ(search_ids("alpha\""), std::vector<std::string>{"a"});
  EXPECT_TRUE(search_ids("alpha OR gamma").empty());  // OR is a word, not an operator
  EXPECT_EQ(query_integer(store, "SELECT COUNT(*) FROM memory_facts"), 1);
}

}  // namespace
}  // namespace kestrune::knowledge
