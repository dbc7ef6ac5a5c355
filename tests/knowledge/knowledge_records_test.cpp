#include <gtest/gtest.h>

#include "knowledge/conversations.h"
#include "knowledge/deep_research.h"
#include "knowledge/facts.h"
#include "knowledge/research.h"
#include "knowledge/search.h"
#include "records/records.h"

namespace kestrune::knowledge {
namespace {

// The page reads these forms: every key present in its order, absent values as null.
TEST(KnowledgeRecords, JsonFormsKeepEveryKeyInOrder) {
  MemoryFact fact;
  fact.id = "f";
  fact.category = "fact";
  fact.content = "c";
  fact.confidence = 1;
  fact.created_at = fact.updated_at = "t";
  EXPECT_EQ(records::to_text(fact),
            R"({"id":"f","category":"fact","content":"c","source_conv_id":null,"source_msg_id":null,)"
            R"("project":null,"tags":null,"confidence":1.0,"created_at":"t","updated_at":"t","superseded_by":null})");

  FactSearchHit hit{"f", "fact", "c", std::nullopt, "[]", 0.5, "t", -1.25};
  EXPECT_EQ(records::to_text(hit),
            R"({"id":"f","category":"fact","content":"c","project":null,"tags":"[]","confidence":0.5,)"
            R"("created_at":"t","rank":-1.25})");

  ConversationSummary summary{"c", "T", "agent", "grok", 3, "a", "b", true};
  EXPECT_EQ(records::to_text(summary),
            R"({"id":"c","title":"T","source":"agent","model":"grok","message_count":3,"created_at":"a",)"
            R"("updated_at":"b","incognito":true})");

  KnowledgeMessage message{"m", "c", "user", "hi", 2, "t", std::nullopt, std::nullopt, std::nullopt, 0, 0};
  EXPECT_EQ(records::to_text(message),
            R"({"id":"m","conversation_id":"c","role":"user","content":"hi","seq":2,"created_at":"t",)"
            R"("tool_name":null,"tool_args":null,"tool_call_id":null,"input_tokens":0,"output_tokens":0})");

  DeepResearchTask task;
  task.id = "t";
  task.citations = {{"https://u", "U"}};
  const auto task_json = nlohmann::json::parse(records::to_text(task));
  EXPECT_TRUE(task_json["completed_at"].is_null());
  EXPECT_TRUE(task_json["report_text"].is_null());
  EXPECT_EQ(task_json["citations"], nlohmann::json::parse(R"([{"url":"https://u","title":"U"}])"));

  ResearchReport report;
  report.citations = {"https://a"};
  const auto report_json = nlohmann::json::parse(records::to_text(report));
  EXPECT_TRUE(report_json["goal"].is_null());
  EXPECT_EQ(report_json["citations"], nlohmann::json::parse(R"(["https://a"])"));
}

}  // namespace
}  // namespace kestrune::knowledge
