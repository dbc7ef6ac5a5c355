// The project registry on an in-memory store.
#include "db/projects.h"

#include <gtest/gtest.h>

#include "db/open.h"
#include "db/query.h"

namespace kestrune::db {
namespace {

using nlohmann::json;

// Each character that is not a letter, digit, hyphen or underscore becomes one underscore, and
// runs are not collapsed: in "My Project (beta)" the space and the bracket give two underscores in
// a row. Letters outside ASCII stay as they are.
TEST(ProjectNames, SafeNameRule) {
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"My Project (beta)", "My_Project__beta_"},
      {"caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC_1", "caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC_1"},
      {"...", "___"},
      {"a b", "a_b"},
      {"a.b", "a_b"},
      {"\xF0\x9F\x98\x80x", "_x"},  // one replacement per character, not per byte
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_project_name(c.name), c.safe) << c.name;
}

class ProjectRegistry : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests may dereference
  // database without checking it.
  void SetUp() override {
    auto opened = db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    database = std::make_unique<Database>(std::move(*opened));
  }
  // A failed listing is recorded as a test failure and returned as an empty list, so check the
  // size before indexing the result.
  std::vector<json> list() {
    auto rows = db_list_projects(*database);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error());
    return rows ? *rows : std::vector<json>{};
  }
  std::unique_ptr<Database> database;
};

TEST_F(ProjectRegistry, RegistrationReplacesByNameAndKeepsTextsExactly) {
  EXPECT_TRUE(list().empty());
  ASSERT_TRUE(db_upsert_project(*database, "My Project", "/work/a", std::nullopt));
  auto first = list();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["name"], "My_Project");
  EXPECT_EQ(first[0]["db_name"], "project_My_Project");
  EXPECT_EQ(first[0]["description"], "");
  EXPECT_TRUE(first[0]["id"].get<std::string>().starts_with("project:"));

  // The path holds both kinds of quote and ends in a backslash, which would swallow the closing
  // quote if the text were pasted into a statement unescaped.
  const std::string tricky = R"(C:\it's "here"\)";
  // "My.Project" and "My Project" both reduce to My_Project, so this call replaces the first
  // record instead of adding one.
  ASSERT_TRUE(db_upsert_project(*database, "My.Project", tricky, std::string("it's \\ fine")));
  auto second = list();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["path"], tricky);
  EXPECT_EQ(second[0]["description"], "it's \\ fine");
  // The replacement gets a new id, so an id read earlier does not survive a second registration.
  EXPECT_NE(second[0]["id"], first[0]["id"]);
}

TEST_F(ProjectRegistry, NewNameForARegisteredFolderKeepsTheOlderRecord) {
  ASSERT_TRUE(db_upsert_project(*database, "old", "/same", std::nullopt));
  // The call reports success although the folder keeps its older record, so a caller cannot tell
  // from the result that the new name was not stored.
  ASSERT_TRUE(db_upsert_project(*database, "new", "/same", std::nullopt));
  auto rows = list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "old");
}

TEST_F(ProjectRegistry, StatisticsAndOrder) {
  ASSERT_TRUE(db_upsert_project(*database, "first", "/1", std::nullopt));
  ASSERT_TRUE(db_upsert_project(*database, "second", "/2", std::nullopt));
  EXPECT_EQ(list().front()["name"], "second");
  const json stats = {{"functions", 10}, {"files", 2}, {"by_language", {{"rust", 2}}}};
  // Updating the statistics also moves a project to the front: "second" led the list until this
  // call, and "first" leads after it.
  ASSERT_TRUE(db_update_project_stats(*database, "first", stats));
  auto rows = list();
  EXPECT_EQ(rows.front()["name"], "first");
  EXPECT_EQ(rows.front()["stats"], stats);
  // Statistics for an unknown name succeed without effect; the count of 2 below shows that no
  // record was created.
  EXPECT_TRUE(db_update_project_stats(*database, "never registered", stats));
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(ProjectRegistry, SwitchToAProjectDatabase) {
  ASSERT_TRUE(db_use_project_namespace(*database, "caf\xC3\xA9 app"));
  auto where = db_query(*database->registry, "RETURN [session::ns(), session::db()];");
  ASSERT_TRUE(where);
  // A list as the first result gives its items as the rows.
  EXPECT_EQ(*where, (std::vector<json>{"kestrune", "project_caf\xC3\xA9_app"}));
  // The switch also defines the code graph tables in the project's database, so they exist before
  // anything is stored there.
  auto tables = db_query(*database->registry, "INFO FOR DB;");
  ASSERT_TRUE(tables);
  EXPECT_TRUE(tables->front()["tables"].contains("code_function"));
  // Listing moves the client back to the registry.
  EXPECT_TRUE(list().empty());
  auto back = db_query(*database->registry, "RETURN session::db();");
  EXPECT_EQ(back->front(), "registry");
}

}  // namespace
}  // namespace kestrune::db
