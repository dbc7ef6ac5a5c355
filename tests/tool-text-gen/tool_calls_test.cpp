#include "tool_text_gen/tool_calls.h"

#include <gtest/gtest.h>

namespace text_gen {
namespace {

using nlohmann::json;

TEST(ToolCallConversion, AnthropicBlocks) {
  const json content = json::parse(R"([{"type":"text","text":"hi"},{"type":"tool_use","id":"a","name":"f","input":{"b":1,"a":[true]}},
                                      {"type":"Tool_use","id":"x"},{"type":"tool_use","id":"b","name":"g"}])");
  EXPECT_EQ(tool_calls_from_anthropic(content),
            (std::vector<ToolCall>{{"a", "f", R"({"a":[true],"b":1})"}, {"b", "g", "null"}}));
  EXPECT_TRUE(tool_calls_from_anthropic(json::array()).empty());
}

TEST(ToolCallConversion, GeminiAndVertexParts) {
  const json parts = json::parse(R"([{"functionCall":{"name":"search"}},{"text":"hi"},{"functionCall":"x"},
                                    {"functionCall":{"name":"s","args":{"q":1}}}])");
  const auto calls = tool_calls_from_gemini(parts);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "search");
  EXPECT_EQ(calls[0].arguments, "null");
  EXPECT_EQ(calls[1].name, "");
  EXPECT_EQ(calls[2].arguments, R"({"q":1})");
  EXPECT_TRUE(calls[0].id.starts_with("gemini_"));
  EXPECT_NE(calls[0].id, calls[2].id);  // unique even within one clock tick
  EXPECT_TRUE(tool_calls_from_vertex(parts)[0].id.starts_with("vertex_"));
}

TEST(ToolCallConversion, OpenAiCallsBothWays) {
  const json calls = json::parse(R"([{"id":"c1","function":{"name":"f","arguments":{"q":1}}},7,
                                    {"id":"c2","function":{"name":"g","arguments":"{\"x\":2}"}}])");
  EXPECT_EQ(tool_calls_from_openai(calls),
            (std::vector<ToolCall>{{"c1", "f", "{}"}, {"", "", "{}"}, {"c2", "g", R"({"x":2})"}}));
  EXPECT_EQ(tool_calls_to_openai({{"i", "n", "not json"}}).dump(),
            R"([{"function":{"arguments":"not json","name":"n"},"id":"i","type":"function"}])");
}

TEST(ToolCallConversion, ProviderNames) {
  EXPECT_EQ(parse_text_provider("grok"), TextProvider::Xai);
  EXPECT_EQ(parse_text_provider("google"), TextProvider::Gemini);
  EXPECT_EQ(parse_text_provider("claude"), TextProvider::Anthropic);
  EXPECT_EQ(parse_text_provider("Claude").error(), "Unknown text provider: Claude");
  EXPECT_EQ(parse_text_provider("OpenAI").error(), "Unknown text provider: OpenAI");
}

}  // namespace
}  // namespace text_gen
