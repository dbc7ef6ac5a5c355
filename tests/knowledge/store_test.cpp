#include <gtest/gtest.h>

#include <fstream>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "knowledge/schema.h"
#include "knowledge/startup.h"
#include "knowledge/store.h"
#include "knowledge/deep_research.h"
#include "knowledge/search.h"
#include "store_test_support.h"
#include "temp_folder.h"

namespace kestrune::knowledge {
namespace {

using testing::execute;
using testing::query_integer;
using testing::query_text;
using testing::TempFolder;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

KnowledgeStore open_ok(const std::filesystem::path& path) {
  auto store = KnowledgeStore::open(path.string());
  EXPECT_TRUE(store.has_value()) << (store ? "" : store.error());
  return std::move(*store);
}

TEST(KnowledgeStoreOpen, NewFileHasTheFullSchemaAndTwoSettings) {
  TempFolder folder;
  auto store = open_ok(folder / "knowledge.db");
  EXPECT_EQ(store.path(), (folder / "knowledge.db").string());
  EXPECT_TRUE(store.memory_enabled());
  EXPECT_EQ(query_integer(store, "SELECT COUNT(*) FROM settings"), 2);
  EXPECT_EQ(query_text(store, "SELECT value FROM settings WHERE key='schema_version'"), "2");
  EXPECT_EQ(query_text(store, "SELECT value FROM settings WHERE key='memory_enabled'"), "true");
  EXPECT_EQ(query_text(store, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_integer(store, "PRAGMA foreign_keys"), 1);

  for (const char* name : {"settings", "conversations", "messages", "memory_facts", "memory_facts_fts", "sync_log",
                           "change_log", "research_reports", "research_reports_fts", "deep_research_tasks",
                           "idx_messages_conv", "idx_facts_category", "idx_facts_project", "idx_changelog_time",
                           "idx_research_created", "idx_research_status", "idx_deep_research_created",
                           "idx_deep_research_status", "memory_facts_ai", "memory_facts_ad", "memory_facts_au",
                           "research_reports_ai", "research_reports_ad", "research_reports_au"}) {
    EXPECT_EQ(query_integer(store, std::string("SELECT COUNT(*) FROM sqlite_master WHERE name='") + name + "'"), 1)
        << name;
  }
}

TEST(KnowledgeStoreOpen, CreatesMissingParentFolders) {
  TempFolder folder;
  const auto path = folder.path() / "a" / "b" / "knowledge.db";
  open_ok(path);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(KnowledgeStoreOpen, InMemoryStoreWorksWithTheFullSchema) {
  auto store = open_ok(":memory:");
  EXPECT_EQ(query_text(store, "PRAGMA journal_mode"), "memory");
  EXPECT_EQ(query_text(store, "SELECT value FROM settings WHERE key='schema_version'"), "2");
  execute(store, "INSERT INTO conversations (id, title, provider, model, source, created_at, updated_at) "
                 "VALUES ('c', 't', 'p', 'm', 's', 'x', 'x')");
}

TEST(KnowledgeStoreOpen, ForeignKeysAreEnforced) {
  auto store = open_ok(":memory:");
  auto done = store.conn().execute_batch(
      "INSERT INTO messages (id, conversation_id, role, content, seq, created_at) "
      "VALUES ('m', 'nowhere', 'user', 'hi', 0, 'x')");
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "FOREIGN KEY constraint failed");
}

TEST(KnowledgeStoreOpen, MemorySwitchIsReadAtOpen) {
  struct Case {
    const char* statement;
    bool enabled;
  };
  const Case cases[] = {
      {"UPDATE settings SET value='false' WHERE key='memory_enabled'", false},
      {"UPDATE settings SET value='TRUE' WHERE key='memory_enabled'", false},
      {"UPDATE settings SET value='1' WHERE key='memory_enabled'", false},
      {"UPDATE settings SET value='true' WHERE key='memory_enabled'", true},
      // A deleted row is put back as "true" by the schema batch.
      {"DELETE FROM settings WHERE key='memory_enabled'", true},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    {
      auto store = open_ok(folder / "k.db");
      execute(store, c.statement);
    }
    auto reopened = open_ok(folder / "k.db");
    EXPECT_EQ(reopened.memory_enabled(), c.enabled) << c.statement;
  }
}

TEST(KnowledgeStoreOpen, SettingTheMemorySwitchPersists) {
  TempFolder folder;
  {
    auto store = open_ok(folder / "k.db");
    ASSERT_TRUE(store.set_memory_enabled(false).has_value());
    EXPECT_FALSE(store.memory_enabled());
  }
  auto reopened = open_ok(folder / "k.db");
  EXPECT_FALSE(reopened.memory_enabled());
  EXPECT_EQ(query_text(reopened, "SELECT value FROM settings WHERE key='memory_enabled'"), "false");
}

TEST(KnowledgeStoreOpen, FailedSwitchWriteKeepsTheFlag) {
  auto store = open_ok(":memory:");
  execute(store, "CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  auto done = store.set_memory_enabled(false);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "read only");
  EXPECT_TRUE(store.memory_enabled());
}

TEST(KnowledgeStoreMigration, VersionOneFixtureGainsTheProviderColumn) {
  TempFolder folder;
  const auto path = folder / "knowledge.db";
  {
    auto raw = sqlite::Connection::open(path.string());
    ASSERT_TRUE(raw.has_value());
    auto built = raw->execute_batch(read_file(std::filesystem::path(KESTRUNE_KNOWLEDGE_FIXTURES) / "knowledge_v1.sql"));
    ASSERT_TRUE(built.has_value()) << built.error();
  }
  auto store = open_ok(path);
  EXPECT_EQ(query_text(store, "SELECT value FROM settings WHERE key='schema_version'"), "2");
  EXPECT_FALSE(store.memory_enabled());
  EXPECT_EQ(query_text(store, "SELECT dflt_value FROM pragma_table_info('deep_research_tasks') WHERE name='provider'"),
            "'openai'");

  auto old_task = deep_research_get_task(store, "t1");
  ASSERT_TRUE(old_task.has_value()) << old_task.error();
  EXPECT_EQ(old_task->provider, "openai");
  EXPECT_FALSE(old_task->completed_at.has_value());
  auto finished = deep_research_get_task(store, "t2");
  ASSERT_TRUE(finished.has_value());
  ASSERT_EQ(finished->citations.size(), 1u);
  EXPECT_EQ(finished->citations[0].url, "https://a.example");

  EXPECT_EQ(query_integer(store, "SELECT COUNT(*) FROM research_reports"), 0);
  ASSERT_TRUE(store.set_memory_enabled(true).has_value());
  auto hits = knowledge_search_facts(store, "postgresql", std::string("shop"), std::nullopt, 10);
  ASSERT_TRUE(hits.has_value()) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].id, "f1");
}

TEST(KnowledgeStoreMigration, StoredVersionDecidesWhetherTheMigrationRuns) {
  struct Case {
    const char* stored;
    const char* after;
  };
  // Readable versions of 2 or more are left alone; anything else migrates and writes "2".
  const Case cases[] = {{"10", "10"}, {"+2", "+2"}, {"4294967295", "4294967295"}, {"1", "2"},   {"abc", "2"},
                        {"", "2"},    {"-1", "2"},  {"4294967296", "2"},        {"+", "2"}, {"2x", "2"}};
  for (const auto& c : cases) {
    TempFolder folder;
    {
      auto store = open_ok(folder / "k.db");
      auto update = store.conn().prepare("UPDATE settings SET value = ?1 WHERE key = 'schema_version'");
      ASSERT_TRUE(update.has_value());
      ASSERT_TRUE(update->bind(1, std::string_view(c.stored)).has_value());
      ASSERT_TRUE(update->run().has_value());
    }
    auto reopened = open_ok(folder / "k.db");
    EXPECT_EQ(query_text(reopened, "SELECT value FROM settings WHERE key='schema_version'"), c.after) << c.stored;
  }
}

TEST(KnowledgeStoreMigration, ParsesVersionNumbers) {
  EXPECT_EQ(parse_schema_version("2"), 2u);
  EXPECT_EQ(parse_schema_version("+7"), 7u);
  EXPECT_EQ(parse_schema_version("4294967295"), 4294967295u);
  EXPECT_FALSE(parse_schema_version("4294967296"));
  EXPECT_FALSE(parse_schema_version(""));
  EXPECT_FALSE(parse_schema_version("+"));
  EXPECT_FALSE(parse_schema_version(" 2"));
  EXPECT_FALSE(parse_schema_version("++2"));
}

TEST(KnowledgeStoreOpen, FailureLeavesNothingOpen) {
  TempFolder folder;
  const auto path = folder / "garbage.db";
  std::ofstream(path) << std::string(8192, 'x');
  auto store = KnowledgeStore::open(path.string());
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), "file is not a database");
}

class StartupOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::drop("kestrune_lib");
    spdlog::register_logger(std::make_shared<spdlog::logger>("kestrune_lib", sink_));
  }
  void TearDown() override { spdlog::drop("kestrune_lib"); }
  std::vector<std::string> lines() { return sink_->last_formatted(); }
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(StartupOpen, OpensTheFileInTheDataFolder) {
  TempFolder folder;
  auto shared = open_store_at_startup(folder.path());
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ((*shared)->lock()->path(), (folder / "knowledge.db").string());
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("[info] Knowledge store initialized at " + (folder / "knowledge.db").string()),
            std::string::npos);
}

TEST_F(StartupOpen, CorruptOrUnopenableFileFallsBackToMemory) {
  TempFolder folder;
  std::ofstream(folder / "knowledge.db") << std::string(8192, '\x07');
  std::ofstream(folder / "plain-file") << "not a folder";
  for (const auto& data_dir : {folder.path(), folder / "plain-file"}) {
    auto shared = open_store_at_startup(data_dir);
    ASSERT_TRUE(shared.has_value());
    auto store = (*shared)->lock();
    EXPECT_EQ(store->path(), ":memory:");
    EXPECT_TRUE(store->memory_enabled());
    EXPECT_EQ(query_text(*store, "SELECT value FROM settings WHERE key='schema_version'"), "2");
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines().back().find("[error] Knowledge store init failed: "), std::string::npos) << lines().back();
  }
}

}  // namespace
}  // namespace kestrune::knowledge
