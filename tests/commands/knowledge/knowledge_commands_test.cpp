// The knowledge store commands through the dispatch, on temporary SQLite stores.
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "knowledge/conversations.h"
#include "knowledge/store.h"
#include "shell/headless_shell.h"
#include "support/temp_folder.h"

namespace kestrune::commands::knowledge {
namespace {

using nlohmann::json;
namespace kn = kestrune::knowledge;

class KnowledgeCommands : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  // (Re)opens the store file and a shell managing it, as a start of the program does.
  void open() {
    shell_.reset();
    store_.reset();
    auto store = kn::KnowledgeStore::open((folder_.path() / "knowledge.db").string());
    ASSERT_TRUE(store) << store.error();
    store_ = kn::share_store(std::move(*store));
    shell::AppBuilder builder;
    builder.handler(app::invoke_handler);
    auto handle = store_;
    builder.on_setup([handle](shell::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(handle);
      return {};
    });
    shell_ = std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
  }

  json ok(std::string_view command, json args = json::object()) {
    auto reply = shell_->invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  std::string error(std::string_view command, json args = json::object()) {
    auto reply = shell_->invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }
  std::string save(const std::string& category, const std::string& content, json extra = json::object()) {
    extra["category"] = category;
    extra["content"] = content;
    return ok("knowledge_save_fact", extra).get<std::string>();
  }
  std::vector<std::string> search(json args) {
    std::vector<std::string> found;
    for (const auto& hit : ok("knowledge_search", std::move(args))) found.push_back(hit["content"]);
    return found;
  }
  void conversation(const std::string& id, const std::string& source, const std::string& updated, int messages) {
    auto locked = store_->lock();
    kn::KnowledgeConversation row{id, "Title " + id, std::nullopt, "xai", "grok", source, updated, updated, false,
                                  std::nullopt};
    ASSERT_TRUE(kn::save_conversation(*locked, row));
    std::vector<kn::KnowledgeMessage> rows;
    for (int i = messages; i > 0; --i) {
      rows.push_back({id + "-m" + std::to_string(i), id, i % 2 ? "user" : "assistant", "text " + std::to_string(i), i,
                      updated, std::nullopt, std::nullopt, std::nullopt, 3, 4});
    }
    ASSERT_TRUE(kn::save_messages(*locked, rows));
  }

  testing::TempFolder folder_;
  kn::SharedKnowledgeStore store_;
  std::unique_ptr<shell::HeadlessShell> shell_;
};

TEST_F(KnowledgeCommands, SavedFactsAreListedAndFound) {
  const std::string id = save("preference", "User prefers tabs over spaces", {{"project", "kestrune"}, {"tags", "style"}});
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(save("preference", "User prefers tabs over spaces"), id);  // same content, a second fact

  const json facts = ok("knowledge_list_facts", {{"project", "kestrune"}});
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0]["id"], id);
  EXPECT_EQ(facts[0]["source_conv_id"], nullptr);
  EXPECT_EQ(facts[0]["source_msg_id"], nullptr);
  EXPECT_EQ(facts[0]["superseded_by"], nullptr);
  EXPECT_EQ(facts[0]["confidence"], 1.0);
  EXPECT_EQ(facts[0]["created_at"], facts[0]["updated_at"]);
  EXPECT_EQ(facts[0]["tags"], "style");
  EXPECT_EQ(ok("knowledge_list_facts").size(), 2u);
  EXPECT_EQ(ok("knowledge_list_facts", {{"limit", 0}}).size(), 0u);

  // Words are whole tokens, every one required, in any column, any case.
  EXPECT_EQ(search({{"query", "TABS style"}}).size(), 1u);
  EXPECT_EQ(search({{"query", "tabs"}}).size(), 2u);
  EXPECT_TRUE(search({{"query", "tab"}}).empty());
  EXPECT_EQ(search({{"query", "tabs,"}}).size(), 2u);
  EXPECT_EQ(search({{"query", "tabs"}, {"project", "kestrune"}, {"category", "preference"}}).size(), 1u);
  EXPECT_EQ(search({{"query", "tabs"}, {"category", "other"}}).size(), 0u);
  EXPECT_EQ(search({{"query", "tabs"}, {"limit", 1}}).size(), 1u);
  const json hit = ok("knowledge_search", {{"query", "style"}})[0];
  EXPECT_TRUE(hit.contains("rank"));
  for (const char* blank : {"", "   ", "?!,", "\"\""}) EXPECT_TRUE(search({{"query", blank}}).empty()) << blank;
}

TEST_F(KnowledgeCommands, ForgetRetiresAFact) {
  const std::string id = save("fact", "Forget me soon");
  save("fact", "Keep me");
  EXPECT_EQ(ok("knowledge_stats")["factCount"], 2);
  EXPECT_EQ(ok("knowledge_forget_fact", {{"factId", id}}), nullptr);
  EXPECT_TRUE(search({{"query", "forget"}}).empty());
  EXPECT_EQ(ok("knowledge_list_facts").size(), 1u);
  EXPECT_EQ(ok("knowledge_stats")["factCount"], 1);
  {
    auto locked = store_->lock();
    auto statement = locked->conn().prepare("SELECT superseded_by FROM memory_facts WHERE id = ?1");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->bind(1, std::string_view(id)));
    ASSERT_TRUE(statement->step().value_or(false));
    EXPECT_EQ(statement->row()["superseded_by"], "forgotten");
  }
  EXPECT_EQ(ok("knowledge_forget_fact", {{"factId", "no such fact"}}), nullptr);
}

TEST_F(KnowledgeCommands, TheMemorySwitchGovernsSearchAndSaveAndSurvivesARestart) {
  save("fact", "Switch test fact");
  EXPECT_EQ(ok("get_memory_enabled"), true);
  EXPECT_EQ(ok("set_memory_enabled", {{"enabled", false}}), nullptr);
  EXPECT_EQ(ok("get_memory_enabled"), false);
  EXPECT_TRUE(search({{"query", "switch"}}).empty());
  EXPECT_EQ(error("knowledge_save_fact", {{"category", "fact"}, {"content", "x"}}), "Memory is disabled");
  EXPECT_EQ(ok("knowledge_stats")["memoryEnabled"], false);
  EXPECT_EQ(ok("knowledge_list_facts").size(), 1u);  // nothing deleted

  open();
  EXPECT_EQ(ok("get_memory_enabled"), false);
  EXPECT_EQ(ok("set_memory_enabled", {{"enabled", true}}), nullptr);
  EXPECT_EQ(search({{"query", "switch"}}).size(), 1u);
}

TEST_F(KnowledgeCommands, StatsOfAnEmptyStore) {
  EXPECT_EQ(ok("knowledge_stats"),
            json({{"conversationCount", 0}, {"messageCount", 0}, {"factCount", 0}, {"memoryEnabled", true}}));
  const auto text = shell_->invoke("knowledge_stats", json::object()).json;
  EXPECT_EQ(text, R"({"conversationCount":0,"messageCount":0,"factCount":0,"memoryEnabled":true})");
}

TEST_F(KnowledgeCommands, ConversationsPageAndTheirMessages) {
  conversation("c1", "chat", "2025-01-01T00:00:00Z", 3);
  conversation("c2", "agent", "2025-01-02T00:00:00Z", 0);
  conversation("c3", "chat", "2025-01-03T00:00:00Z", 1);

  const json page = ok("knowledge_list_conversations");
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0]["id"], "c3");
  EXPECT_EQ(page[1]["message_count"], 0);
  EXPECT_EQ(page[2]["message_count"], 3);
  EXPECT_EQ(ok("knowledge_list_conversations", {{"limit", 1}, {"offset", 1}})[0]["id"], "c2");
  EXPECT_TRUE(ok("knowledge_list_conversations", {{"offset", 10}}).empty());
  EXPECT_EQ(ok("knowledge_list_conversations", {{"source", "chat"}}).size(), 2u);
  EXPECT_EQ(ok("knowledge_stats")["messageCount"], 4);

  const json messages = ok("knowledge_get_messages", {{"conversationId", "c1"}});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["seq"], 1);
  EXPECT_EQ(messages[2]["seq"], 3);
  EXPECT_EQ(messages[0]["tool_name"], nullptr);
  EXPECT_EQ(messages[0]["input_tokens"], 3);
  EXPECT_TRUE(ok("knowledge_get_messages", {{"conversationId", "nope"}}).empty());

  EXPECT_EQ(ok("set_session_incognito", {{"conversationId", "c1"}, {"incognito", true}}), nullptr);
  EXPECT_EQ(ok("knowledge_list_conversations")[2]["incognito"], true);
  EXPECT_EQ(ok("set_session_incognito", {{"conversationId", "c1"}, {"incognito", false}}), nullptr);
  EXPECT_EQ(ok("knowledge_list_conversations")[2]["incognito"], false);
  EXPECT_EQ(ok("set_session_incognito", {{"conversationId", "nope"}, {"incognito", true}}), nullptr);
}

TEST_F(KnowledgeCommands, IllTypedArgumentsNameTheCommandAndKey) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"knowledge_search", json::object(), "query"},
      {"knowledge_search", {{"query", "x"}, {"limit", -1}}, "limit"},
      {"knowledge_list_facts", {{"limit", 1.5}}, "limit"},
      {"knowledge_list_conversations", {{"offset", -3}}, "offset"},
      {"knowledge_save_fact", {{"content", "x"}}, "category"},
      {"knowledge_forget_fact", json::object(), "factId"},
      {"set_memory_enabled", {{"enabled", "true"}}, "enabled"},
      {"set_session_incognito", {{"conversationId", "c"}}, "incognito"},
      {"knowledge_search", {{"query", "x"}, {"category", 5}}, "category"},
  };
  for (const auto& c : cases) {
    const std::string text = error(c.command, c.args);
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kestrune::commands::knowledge
