#include <gtest/gtest.h>

#include "knowledge/conversations.h"
#include "records/rows.h"
#include "store_test_support.h"

namespace kestrune::knowledge {
namespace {

using testing::execute;
using testing::query_integer;

KnowledgeConversation conversation(std::string id, std::string updated_at, std::optional<std::string> project = {},
                                   std::string source = "agent") {
  return {id, "Title " + id, project, "xai", "grok", source, "2025-01-01T00:00:00Z", updated_at, false, std::nullopt};
}

KnowledgeMessage message(std::string id, std::string conversation_id, std::int64_t seq, std::string role = "user") {
  KnowledgeMessage m;
  m.id = std::move(id);
  m.conversation_id = std::move(conversation_id);
  m.role = std::move(role);
  m.content = "content of " + m.id;
  m.seq = seq;
  m.created_at = "2025-01-01T00:00:00Z";
  return m;
}

class Conversations : public ::testing::Test {
 protected:
  KnowledgeStore store = testing::open_memory_store();
};

TEST_F(Conversations, SavesAndReadsBackInSeqOrder) {
  ASSERT_TRUE(save_conversation(store, conversation("c1", "2025-01-02T00:00:00Z", "shop")).has_value());
  auto tool = message("m2", "c1", 1, "tool_call");
  tool.tool_name = "read_file";
  tool.tool_args = R"({"path":"a"})";
  tool.tool_call_id = "call-1";
  tool.input_tokens = 12;
  tool.output_tokens = 34;
  ASSERT_TRUE(save_messages(store, {message("m3", "c1", 2), tool, message("m1", "c1", 0)}).has_value());

  auto messages = get_messages(store, "c1");
  ASSERT_TRUE(messages.has_value()) << messages.error();
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[0].id, "m1");
  EXPECT_EQ((*messages)[1].id, "m2");
  EXPECT_EQ((*messages)[1].tool_name, "read_file");
  EXPECT_EQ((*messages)[1].tool_args, R"({"path":"a"})");
  EXPECT_EQ((*messages)[1].tool_call_id, "call-1");
  EXPECT_EQ((*messages)[1].input_tokens, 12);
  EXPECT_EQ((*messages)[1].output_tokens, 34);
  EXPECT_FALSE((*messages)[0].tool_name.has_value());
  EXPECT_EQ((*messages)[2].id, "m3");
  EXPECT_EQ(count_messages(store), 3);
  EXPECT_EQ(count_conversations(store), 1);

  auto read = get_conversation(store, "c1");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->project, "shop");
  EXPECT_FALSE(read->metadata.has_value());
  EXPECT_FALSE(read->incognito);
}

TEST_F(Conversations, EveryColumnReadsBackAndIncognitoIsStoredAsAnInteger) {
  const KnowledgeConversation full{"c", "T", "p", "xai", "grok", "chat", "2025-01-01T00:00:00Z",
                                   "2025-01-02T00:00:00Z", true, R"({"k":1})"};
  ASSERT_TRUE(save_conversation(store, full).has_value());
  EXPECT_EQ(query_integer(store, "SELECT incognito FROM conversations WHERE id = 'c'"), 1);
  auto read = get_conversation(store, "c");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(records::to_row(*read), records::to_row(full));
}

TEST_F(Conversations, FailedInsertRollsBackTheWholeSave) {
  ASSERT_TRUE(save_conversation(store, conversation("c1", "x")).has_value());
  std::vector<KnowledgeMessage> batch;
  for (int i = 0; i < 5; ++i) batch.push_back(message("m" + std::to_string(i), i == 2 ? "missing" : "c1", i));
  auto saved = save_messages(store, batch);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count_messages(store), 0);
  // The connection is usable again afterwards: no transaction was left open.
  EXPECT_TRUE(save_messages(store, {message("m9", "c1", 9)}).has_value());
  EXPECT_EQ(count_messages(store), 1);
}

TEST_F(Conversations, EmptySaveAndReplacedMessages) {
  EXPECT_TRUE(save_messages(store, {}).has_value());
  ASSERT_TRUE(save_conversation(store, conversation("c1", "x")).has_value());
  ASSERT_TRUE(save_messages(store, {message("m1", "c1", 0), message("m2", "c1", 1)}).has_value());
  auto changed = message("m1", "c1", 5);
  changed.content = "changed";
  ASSERT_TRUE(save_messages(store, {changed}).has_value());
  auto messages = get_messages(store, "c1");
  ASSERT_TRUE(messages.has_value());
  ASSERT_EQ(messages->size(), 2u);  // m2 stays though the later save left it out
  EXPECT_EQ((*messages)[1].content, "changed");
  EXPECT_TRUE(get_messages(store, "nowhere")->empty());
}

TEST_F(Conversations, NullTokenCountFailsTheRead) {
  ASSERT_TRUE(save_conversation(store, conversation("c1", "x")).has_value());
  execute(store, "INSERT INTO messages (id, conversation_id, role, content, seq, created_at, input_tokens) "
                 "VALUES ('m', 'c1', 'user', 'hi', 0, 'x', NULL)");
  auto messages = get_messages(store, "c1");
  ASSERT_FALSE(messages.has_value());
  EXPECT_EQ(messages.error(), "Invalid column type Null at index: 9, name: input_tokens");
}

TEST_F(Conversations, MissingConversationIsTheNoRowsError) {
  auto read = get_conversation(store, "nope");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "Query returned no rows");
}

TEST_F(Conversations, ReplacingAConversationKeepsItsMessages) {
  ASSERT_TRUE(save_conversation(store, conversation("c1", "x")).has_value());
  ASSERT_TRUE(save_messages(store, {message("m1", "c1", 0)}).has_value());
  auto renamed = conversation("c1", "y");
  renamed.title = "Renamed";
  ASSERT_TRUE(save_conversation(store, renamed).has_value());
  EXPECT_EQ(get_conversation(store, "c1")->title, "Renamed");
  EXPECT_EQ(count_messages(store), 1);
}

TEST_F(Conversations, PagesNewestFirstWithCountsAndSourceFilter) {
  ASSERT_TRUE(save_conversation(store, conversation("a", "2025-01-01T00:00:00Z", {}, "agent")).has_value());
  ASSERT_TRUE(save_conversation(store, conversation("b", "2025-01-03T00:00:00Z", {}, "Agent")).has_value());
  ASSERT_TRUE(save_conversation(store, conversation("c", "2025-01-02T00:00:00Z", {}, "agent")).has_value());
  ASSERT_TRUE(save_messages(store, {message("m1", "c", 0), message("m2", "c", 1)}).has_value());
  ASSERT_TRUE(set_session_incognito(store, "c", true).has_value());
  ASSERT_TRUE(set_session_incognito(store, "nobody", true).has_value());

  auto all = knowledge_list_conversations_page(store, 50, 0, std::nullopt);
  ASSERT_TRUE(all.has_value()) << all.error();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].id, "b");
  EXPECT_EQ((*all)[1].id, "c");
  EXPECT_EQ((*all)[1].message_count, 2);
  EXPECT_TRUE((*all)[1].incognito);
  EXPECT_EQ((*all)[2].message_count, 0);

  auto second = knowledge_list_conversations_page(store, 1, 1, std::nullopt);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0].id, "c");
  EXPECT_TRUE(knowledge_list_conversations_page(store, 10, 3, std::nullopt)->empty());

  auto agent = knowledge_list_conversations_page(store, 50, 0, std::string("agent"));
  ASSERT_EQ(agent->size(), 2u);
  EXPECT_EQ((*agent)[0].id, "c");
  EXPECT_EQ((*agent)[1].id, "a");
}

TEST_F(Conversations, LastProjectConversation) {
  EXPECT_FALSE(last_project_conversation(store, "shop")->has_value());
  ASSERT_TRUE(save_conversation(store, conversation("a", "2025-01-01T00:00:00Z", "shop")).has_value());
  ASSERT_TRUE(save_conversation(store, conversation("b", "2025-02-01T00:00:00Z", "shop")).has_value());
  ASSERT_TRUE(save_conversation(store, conversation("c", "2025-03-01T00:00:00Z", "other")).has_value());
  auto last = last_project_conversation(store, "shop");
  ASSERT_TRUE(last.has_value() && last->has_value());
  EXPECT_EQ((*last)->first, "Title b");
  EXPECT_EQ((*last)->second, "2025-02-01T00:00:00Z");
}

}  // namespace
}  // namespace kestrune::knowledge
