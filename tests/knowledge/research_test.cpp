#include <gtest/gtest.h>

#include "knowledge/deep_research.h"
#include "knowledge/research.h"
#include "knowledge/search.h"
#include "store_test_support.h"

namespace kestrune::knowledge {
namespace {

using testing::execute;

class Research : public ::testing::Test {
 protected:
  void add_report(const std::string& id, const std::string& query, const std::string& content,
                  const std::string& created_at, const std::string& citations = "[]") {
    auto insert = store.conn().prepare(
        "INSERT INTO research_reports (id, query, goal, content, citations, model, created_at, updated_at) "
        "VALUES (?1, ?2, NULL, ?3, ?4, 'grok', ?5, ?5)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_all(id, query, content, citations, created_at).has_value());
    auto done = insert->run();
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  std::vector<std::string> search_ids(std::string_view text) {
    auto found = research_search_reports(store, text, 50);
    EXPECT_TRUE(found.has_value()) << text << ": " << (found ? "" : found.error());
    std::vector<std::string> ids;
    if (found) {
      for (const auto& r : *found) ids.push_back(r.id);
    }
    return ids;
  }
  KnowledgeStore store = testing::open_memory_store();
};

TEST_F(Research, GetReportMapsEveryColumn) {
  add_report("r1", "tides", "the moon pulls", "2025-01-01T00:00:00Z", R"(["https://a","https://b"])");
  execute(store, "UPDATE research_reports SET goal='school', status='failed', sources_count=2, input_tokens=10, "
                 "output_tokens=20, iterations=3, total_cost=0.5, error='boom' WHERE id='r1'");
  auto report = research_get_report(store, "r1");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->goal, "school");
  EXPECT_EQ(report->depth, "standard");
  EXPECT_EQ(report->status, "failed");
  EXPECT_EQ(report->citations, (std::vector<std::string>{"https://a", "https://b"}));
  EXPECT_EQ(report->sources_count, 2);
  EXPECT_EQ(report->iterations, 3);
  EXPECT_DOUBLE_EQ(report->total_cost, 0.5);
  EXPECT_EQ(report->error, "boom");
  EXPECT_EQ(research_get_report(store, "none").error(), "Query returned no rows");
}

TEST_F(Research, UnreadableCitationsGiveAnEmptyList) {
  for (const char* text : {"[]", "not json", "[1,2]", R"({"a":1})", R"(["ok", 3])"}) {
    EXPECT_TRUE(decode_report_citations(text).empty()) << text;
  }
  add_report("r1", "q", "c", "t", "garbage");
  EXPECT_TRUE(research_get_report(store, "r1")->citations.empty());
}

TEST_F(Research, ListsNewestFirstAPageAtATime) {
  for (int i = 0; i < 25; ++i) {
    char created[32];
    std::snprintf(created, sizeof created, "2025-01-%02dT00:00:00Z", i + 1);
    add_report("r" + std::to_string(i), "q", "c", created);
  }
  auto page = research_list_reports(store, 10, 10);
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->size(), 10u);
  EXPECT_EQ(page->front().id, "r14");  // the 11th newest
  EXPECT_EQ(page->back().id, "r5");
}

TEST_F(Research, SearchRequiresEveryWordAndIgnoresUserQuotes) {
  add_report("r1", "ocean tides", "the moon pulls the sea", "t1");
  add_report("r2", "moon landing", "apollo reached the moon", "t2");
  EXPECT_EQ(research_match_query(R"(moon "the sea")"), R"("moon" "the" "sea")");
  EXPECT_EQ(search_ids(R"(moon "the sea")"), std::vector<std::string>{"r1"});
  EXPECT_EQ(search_ids("tides"), std::vector<std::string>{"r1"});
  EXPECT_EQ(search_ids("apollo OR tides"), std::vector<std::string>{});
  EXPECT_EQ(search_ids("moon").size(), 2u);
  // A word of only quotes is the empty phrase, which the engine passes over; no words at all is an
  // empty expression, handed on unchanged and refused by the engine.
  EXPECT_EQ(search_ids(R"(moon """)").size(), 2u);
  for (const char* text : {"   ", ""}) {
    auto none = research_search_reports(store, text, 50);
    ASSERT_FALSE(none.has_value()) << "'" << text << "'";
    EXPECT_FALSE(none.error().empty());
  }
  for (const char* text : {"NEAR(moon sea)", "moon*", "query:moon", "(", "' OR 1=1 --", "moon AND"}) {
    search_ids(text);
  }
}

TEST_F(Research, ReplacedAndDeletedReportsLeaveTheIndex) {
  add_report("r1", "tides", "old words", "t1");
  execute(store, "INSERT OR REPLACE INTO research_reports (id, query, content, model, created_at, updated_at) "
                 "VALUES ('r1', 'tides', 'new words', 'grok', 't', 't')");
  EXPECT_TRUE(search_ids("old").empty());
  EXPECT_EQ(search_ids("new"), std::vector<std::string>{"r1"});
  execute(store, "UPDATE research_reports SET content='third version' WHERE id='r1'");
  EXPECT_TRUE(search_ids("new").empty());
  execute(store, "DELETE FROM research_reports WHERE id='r1'");
  EXPECT_TRUE(search_ids("third").empty());
  execute(store, "INSERT INTO research_reports_fts(research_reports_fts, rank) VALUES('integrity-check', 1)");
}

TEST_F(Research, DeepResearchTasks) {
  execute(store, R"(INSERT INTO deep_research_tasks (id, query, model, created_at) VALUES ('t1', 'q', 'o3', 100);
    INSERT INTO deep_research_tasks (id, query, model, provider, status, report_text, citations, search_count,
                                     created_at, completed_at)
      VALUES ('t2', 'q', 'o3', 'google', 'completed', 'text',
              '[{"url":"https://u","title":"T"},["https://v","V"]]', 7, 300, 400);
    INSERT INTO deep_research_tasks (id, query, model, citations, created_at)
      VALUES ('t3', 'q', 'o3', '[{"url":"https://u"}]', 200);)");
  auto queued = deep_research_get_task(store, "t1");
  ASSERT_TRUE(queued.has_value()) << queued.error();
  EXPECT_EQ(queued->provider, "openai");
  EXPECT_EQ(queued->status, "queued");
  EXPECT_FALSE(queued->completed_at.has_value());
  EXPECT_FALSE(queued->report_text.has_value());

  auto done = deep_research_get_task(store, "t2");
  ASSERT_EQ(done->citations.size(), 2u);
  EXPECT_EQ(done->citations[1].url, "https://v");
  EXPECT_EQ(done->citations[1].title, "V");
  EXPECT_EQ(done->completed_at, 400);
  EXPECT_EQ(done->search_count, 7);

  EXPECT_TRUE(deep_research_get_task(store, "t3")->citations.empty());  // an object without title
  EXPECT_EQ(deep_research_get_task(store, "none").error(), "Query returned no rows");

  auto newest = deep_research_list_tasks(store, 2);
  ASSERT_TRUE(newest.has_value());
  ASSERT_EQ(newest->size(), 2u);
  EXPECT_EQ((*newest)[0].id, "t2");
  EXPECT_EQ((*newest)[1].id, "t3");
}

}  // namespace
}  // namespace kestrune::knowledge
