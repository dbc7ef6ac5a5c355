#include "commands/cloud/project_sync.h"

#include <gtest/gtest.h>

#include "commands/cloud/cloud_fixture.h"
#include "db/open.h"
#include "db/projects.h"

namespace kestrune::commands::cloud {
namespace {

using nlohmann::json;

std::string embedding_literal(std::size_t dimensions) {
  std::string text = "[";
  for (std::size_t i = 0; i < dimensions; ++i) text += (i ? ", " : "") + std::to_string(0.001 * double(i + 1));
  return text + "]";
}

class ProjectSync : public testing::CloudFixture {
 protected:
  // One local store for the suite: every test syncs a project of its own name.
  static void SetUpTestSuite() {
    CloudFixture::SetUpTestSuite();
    auto local = db::db_connect_memory();
    ASSERT_TRUE(local) << local.error();
    database_ = std::make_shared<db::DatabaseHandle>(std::move(*local));
  }
  static void TearDownTestSuite() {
    database_.reset();
    CloudFixture::TearDownTestSuite();
  }
  void SetUp() override {
    app_ = testing::make_account_shell([](shell::AppHandle& app) { app.manage(database_); });
    ASSERT_TRUE(app_.invoke("cloud_connect", {{"config", config(token_)}}).ok);
  }

  // Registers the project and fills its local code graph.
  void seed(const std::string& project, const std::string& statements) {
    auto guard = database_->lock();
    ASSERT_TRUE(db::db_upsert_project(*guard, project, "/work/" + project, "a project"));
    ASSERT_TRUE(db::db_use_project_namespace(*guard, project));
    auto done = guard->registry->query(statements);
    ASSERT_TRUE(done) << done.error().message;
    for (const auto& answer : *done) ASSERT_TRUE(answer.ok) << answer.error;
  }

  std::vector<json> progress() {
    std::vector<json> events;
    for (const auto& event : app_.shell->events())
      if (event.name == "cloud-sync-progress") events.push_back(json::parse(event.payload_json));
    return events;
  }

  static inline std::shared_ptr<db::DatabaseHandle> database_;
  testing::AccountShell app_;
};

const std::string kGraph =
    "CREATE code_file:f1 SET path = 'src/a.cpp', language = 'cpp', line_count = 10;\n"
    "CREATE code_file:f2 SET path = 'src/b.cpp';\n"
    "CREATE code_function:fn1 SET name = 'a', file = 'src/a.cpp', qualified_id = 'a::a', line_start = 1, "
    "line_end = 5, code = 'say(\\\\\\'hi\\')', language = 'cpp', tags = ['hot'];\n"
    "CREATE code_embedding:fn1 SET function_ref = code_function:fn1, embedding = " +
    embedding_literal(768) +
    ";\n"
    "CREATE code_function:fn2 SET name = 'b', file = 'src/b.cpp', qualified_id = 'b', line_start = 2, line_end = 3;\n"
    "RELATE code_function:fn1->code_calls->code_function:fn2 SET weight = 3;\n"
    "RELATE code_file:f1->code_contains->code_function:fn1;\n";

TEST_F(ProjectSync, CopiesTheCodeGraphAndTheRegistry) {
  seed("my app/beta", kGraph);
  const json stats = {{"files", 2}, {"by_language", {{"cpp", 2}}}};
  ASSERT_TRUE(db::db_update_project_stats(*database_->lock(), "my app/beta", stats));
  auto reply = app_.invoke("cloud_sync_project", {{"namespace", "my app/beta"}, {"includeEmbeddings", true}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"files":2,"functions":2,"calls":1,"contains":1,"embeddings_included":true,"embeddings_synced":1})");

  const std::string cloud_db = "project_my_app_beta";
  auto files = cloud_rows(cloud_db, "SELECT * FROM code_file ORDER BY path;");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["id"], "code_file:f1");
  EXPECT_EQ(files[0]["line_count"], 10);
  EXPECT_EQ(files[1]["language"], "unknown");
  auto functions = cloud_rows(cloud_db, "SELECT * FROM code_function ORDER BY name;");
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0]["code"], "say(\\'hi')") << "the code arrives exactly as stored locally";
  EXPECT_EQ(functions[0]["tags"], json::array({"hot"}));
  EXPECT_EQ(functions[0]["embedding"].size(), 768u);
  EXPECT_TRUE(functions[1].value("embedding", json()).is_null());
  auto calls = cloud_rows(cloud_db, "SELECT in, out, weight, call_type FROM code_calls;");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["in"], "code_function:fn1");
  EXPECT_EQ(calls[0]["out"], "code_function:fn2");
  EXPECT_EQ(calls[0]["weight"], 3);
  EXPECT_EQ(calls[0]["call_type"], "direct");
  EXPECT_EQ(cloud_rows(cloud_db, "SELECT * FROM code_contains;").size(), 1u);
  EXPECT_TRUE(cloud_rows(cloud_db, "INFO FOR DB;")[0]["tables"].size() == 4u) << "no staging table is left";

  auto projects = cloud_rows("registry", "SELECT * FROM project;");
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0]["path"], "/work/my app/beta");
  EXPECT_EQ(projects[0]["db_name"], "project_my_app_beta");
  EXPECT_EQ(projects[0]["description"], "a project");
  EXPECT_EQ(projects[0]["stats"], stats);
  EXPECT_TRUE(projects[0]["last_ingested"].is_string());

  const auto events = progress();
  std::vector<std::string> phases;
  for (const auto& e : events) phases.push_back(e["phase"]);
  EXPECT_EQ(phases, (std::vector<std::string>{"exporting", "clearing", "syncing_files", "syncing_files",
                                              "syncing_functions", "syncing_functions", "syncing_relations",
                                              "complete"}));
  EXPECT_EQ(events[2], json({{"phase", "syncing_files"}, {"total_files", 2}, {"total_functions", 2}}));
  EXPECT_EQ(events[3], json({{"phase", "syncing_files"}, {"current", 2}, {"total", 2}}));
  EXPECT_EQ(events[6], json({{"phase", "syncing_relations"}, {"calls", 1}, {"contains", 1}}));
  EXPECT_EQ(events[7]["result"], json::parse(reply.json));
  std::vector<std::string> texts;  // as sent, key order included
  for (const auto& event : app_.shell->events())
    if (event.name == "cloud-sync-progress") texts.push_back(event.payload_json);
  EXPECT_EQ(texts, (std::vector<std::string>{R"({"phase":"exporting","detail":"Reading local data..."})",
                                             R"({"phase":"clearing","detail":"Clearing cloud data..."})",
                                             R"({"phase":"syncing_files","total_files":2,"total_functions":2})",
                                             R"({"phase":"syncing_files","current":2,"total":2})",
                                             R"({"phase":"syncing_functions","total":2})",
                                             R"({"phase":"syncing_functions","current":2,"total":2})",
                                             R"({"phase":"syncing_relations","calls":1,"contains":1})",
                                             R"({"phase":"complete","result":)" + reply.json + "}"}));
}

TEST_F(ProjectSync, WithoutEmbeddingsNoneTravel) {
  seed("plain", kGraph);
  auto reply = app_.invoke("cloud_sync_project", {{"namespace", "plain"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const json summary = json::parse(reply.json);
  EXPECT_EQ(summary["embeddings_included"], false);
  EXPECT_EQ(summary["embeddings_synced"], 0);
  for (const auto& row : cloud_rows("project_plain", "SELECT * FROM code_function;")) {
    EXPECT_TRUE(row.value("embedding", json()).is_null()) << row.dump();
  }
}

TEST_F(ProjectSync, FilesGoInBatchesOfAHundred) {
  std::string statements;
  for (int i = 0; i < 250; ++i) statements += "CREATE code_file SET path = 'f" + std::to_string(i) + "';\n";
  seed("many", statements);
  ASSERT_TRUE(app_.invoke("cloud_sync_project", {{"namespace", "many"}}).ok);
  std::vector<json> batches;
  for (const auto& e : progress())
    if (e["phase"] == "syncing_files" && e.contains("current")) batches.push_back(e);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0]["current"], 100);
  EXPECT_EQ(batches[1]["current"], 200);
  EXPECT_EQ(batches[2]["current"], 250);
  EXPECT_EQ(batches[2]["total"], 250);
  EXPECT_EQ(cloud_rows("project_many", "SELECT count() FROM code_file GROUP ALL;")[0]["count"], 250);
}

TEST_F(ProjectSync, AFailedSyncLeavesThePreviousCloudCopy) {
  seed("keep", kGraph);
  ASSERT_TRUE(app_.invoke("cloud_sync_project", {{"namespace", "keep"}}).ok);
  // The cloud now refuses one path, so the next copy cannot be put in place.
  cloud_rows("project_keep", "DEFINE FIELD OVERWRITE path ON code_file TYPE string ASSERT $value != 'poison';");
  {
    auto guard = database_->lock();
    ASSERT_TRUE(db::db_use_project_namespace(*guard, "keep"));
    ASSERT_TRUE(guard->registry->query("DELETE code_file:f2; CREATE code_file:bad SET path = 'poison';"));
  }
  auto failed = app_.invoke("cloud_sync_project", {{"namespace", "keep"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(json::parse(failed.json).get<std::string>().starts_with("Cloud clear failed: ")) << failed.json;
  auto files = cloud_rows("project_keep", "SELECT id FROM code_file ORDER BY id;");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1]["id"], "code_file:f2");
  EXPECT_EQ(cloud_rows("project_keep", "SELECT * FROM code_function;").size(), 2u);
}

TEST_F(ProjectSync, AnEmptyProjectEmptiesItsCloudCopy) {
  seed("empty", "");
  cloud_rows("project_empty", "CREATE code_file:stale SET path = 'old';");
  auto reply = app_.invoke("cloud_sync_project", {{"namespace", "empty"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"files":0,"functions":0,"calls":0,"contains":0,"embeddings_included":false,"embeddings_synced":0})");
  EXPECT_TRUE(cloud_rows("project_empty", "SELECT * FROM code_file;").empty());
  EXPECT_EQ(progress().size(), 6u);
}

TEST_F(ProjectSync, NotConnectedSendsNoEvent) {
  seed("p", "");
  ASSERT_TRUE(app_.invoke("cloud_disconnect").ok);
  auto reply = app_.invoke("cloud_sync_project", {{"namespace", "p"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), "Not connected to cloud. Connect first.");
  EXPECT_TRUE(progress().empty());
}

}  // namespace
}  // namespace kestrune::commands::cloud
