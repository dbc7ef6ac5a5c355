// The text of a Responses reply: only the string texts of "output_text" parts of "message" items.
#include "providers/responses_text.h"

#include <gtest/gtest.h>

namespace kestrune::providers {
namespace {

using nlohmann::json;

TEST(ResponsesText, TakesTheOutputTextOfMessagesOnly) {
  const json reply = json::parse(R"({"output": [
    {"type": "reasoning", "content": [{"type": "output_text", "text": "hidden"}]},
    {"type": "message", "content": [
      {"type": "output_text", "text": "one"},
      {"type": "refusal", "refusal": "no"},
      {"type": "output_text", "text": 7},
      {"type": "output_text", "text": "two"}]},
    {"type": "function_call", "call_id": "c1", "name": "ls", "arguments": "{}"},
    {"type": "message", "content": "not a list"},
    "not an item",
    {"type": "message", "content": [{"type": "output_text", "text": "three"}]}]})");
  EXPECT_EQ(responses_text(reply), "onetwothree");
  EXPECT_EQ(responses_text(reply, "\n"), "one\ntwo\nthree");
  EXPECT_EQ(message_texts(reply["output"][1]), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(message_texts(reply["output"][0]).empty());

  for (const char* empty : {R"({})", R"({"output": {}})", R"([])", R"("text")", R"({"output": []})"}) {
    EXPECT_EQ(responses_text(json::parse(empty), "\n"), "") << empty;
  }
}

}  // namespace
}  // namespace kestrune::providers
