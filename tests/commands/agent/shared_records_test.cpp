// Field keys of the registry row, the broker's price bar, the voice-session settings and the
// model option, and the agent's list conversions.

#include <gtest/gtest.h>

#include <future>

#include "tools/agent_conversions.h"
#include "commands/worktree/model_options.h"
#include "commands/trading/stock_bar.h"
#include "commands/voice/voice_session_config.h"
#include "pricing/model_registry.h"

namespace kestrune::commands {
namespace {

using nlohmann::json;

TEST(SharedRecords, ModelEntryKeys) {
  auto minimal = records::from_text<pricing::ModelEntry>(R"({"api_model_id":"m","extra":[1,{"a":2}]})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->margin, 1.0);
  EXPECT_FALSE(minimal->provider);
  EXPECT_FALSE(minimal->rpm);
  auto nulls = records::from_text<pricing::ModelEntry>(R"({"api_model_id":"m","rpm":null,"margin":1})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->margin, 1.0);
  struct Case {
    std::string text;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{{R"({"provider":"x"})", "missing field `api_model_id`"},
                                         {R"({"api_model_id":"m","margin":null})", "invalid type"},
                                         {R"({"api_model_id":"m","rpm":4294967296})", "invalid value"},
                                         {R"({"api_model_id":"m","context_window":-1})", "invalid value"},
                                         {R"({"api_model_id":"m","provider":"a","provider":"b"})", "duplicate field `provider`"}}) {
    auto decoded = records::from_text<pricing::ModelEntry>(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.text << " gave " << decoded.error();
  }
}

TEST(SharedRecords, StockBarAliasesVoiceDefaultsAndModelOption) {
  auto bar = records::from_text<trading::StockBar>(R"({"t":"2026-01-02","o":1,"h":2.5,"l":0.5,"c":2,"v":100})");
  ASSERT_TRUE(bar) << bar.error();
  EXPECT_EQ(bar->trade_count, 0u);
  EXPECT_EQ(bar->vwap, 0.0);
  EXPECT_EQ(bar->high, 2.5);
  auto twice = records::from_text<trading::StockBar>(R"({"t":"a","timestamp":"b","o":1,"h":1,"l":1,"c":1,"v":1})");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("duplicate field `timestamp`"), std::string::npos) << twice.error();
  for (const char* bad : {R"({"t":"a","o":1,"h":1,"l":1,"c":1,"v":1.5})", R"({"t":"a","o":1,"h":1,"l":1,"c":1,"v":-1})"}) {
    EXPECT_FALSE(records::from_text<trading::StockBar>(bad)) << bad;
  }
  auto lower = records::from_text<trading::StockBar>(R"({"T":"a","o":1,"h":1,"l":1,"c":1,"v":1})");
  ASSERT_FALSE(lower);
  EXPECT_NE(lower.error().find("missing field `timestamp`"), std::string::npos);

  auto voice = records::from_text<voice::VoiceSessionConfig>("{}");
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->voice, "Sal");
  EXPECT_EQ(voice->sample_rate, 24000u);
  EXPECT_TRUE(voice->tools_enabled);
  EXPECT_FALSE(records::from_text<voice::VoiceSessionConfig>(R"({"voice":3})"));
  EXPECT_FALSE(records::from_text<voice::VoiceSessionConfig>(R"({"toolsEnabled":"yes"})"));

  EXPECT_EQ(records::to_text(worktree::ModelOption{"m", ""}), R"({"id":"m","label":""})");
}

TEST(AgentConversions, BatchesSearchResultsAndMcpLists) {
  auto entries = agent::chat_completion_request_vec(
      {json{{"prompt", "p"}}, json{{"id", "a"}, {"model", "m2"}, {"system", 5}, {"prompt", "q"}}, json(3)}, "m1");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "req");
  EXPECT_EQ(entries[0].second.dump(),
            R"({"chat_get_completion":{"messages":[{"content":"p","role":"user"}],"model":"m1"}})");
  EXPECT_EQ(entries[1].first, "a");
  EXPECT_EQ(entries[1].second["chat_get_completion"]["messages"].size(), 1u);
  EXPECT_EQ(entries[2].first, "req");

  auto results = agent::to_web_search_results({{"T", "https://u", "d", "1 day", std::nullopt}});
  // An absent snippet list leaves its key out (the maker's results never carry one).
  EXPECT_EQ(records::to_text(results[0]), R"({"title":"T","url":"https://u","description":"d"})");

  EXPECT_EQ(agent::split_comma_list(",a ,, b ,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(agent::split_comma_list("   ").empty());

  auto text = agent::mcp_content_text({json{{"type", "text"}, {"text", "one"}}, json{{"type", "image"}, {"data", "x"}},
                                       json{{"type", "text"}}});
  EXPECT_EQ(text, (std::vector<std::string>{"one", R"({"data":"x","type":"image"})"}));
  auto tools = agent::mcp_tool_descriptor({json{{"description", "no name"}}, json{{"name", "bare"}},
                                           json{{"name", "full"}, {"description", "d"}, {"inputSchema", nullptr}}});
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_FALSE(tools[0].description);
  EXPECT_TRUE(tools[1].input_schema);

  const std::string tpl = "{{x}} and {{ y }} then {{z";
  std::vector<std::string> names;
  for (std::size_t at = tpl.find("{{"); at != std::string::npos; at = tpl.find("{{", at + 2)) {
    if (auto name = agent::template_placeholder_name(tpl, at)) names.push_back(*name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x", " y "}));

  auto embedded = agent::code_function_embed_text(
      {json{{"name", "f"}, {"file", 3}, {"code", "c"}}, json(1)},
      [](std::string_view name, std::string_view file, std::string_view code, const std::vector<std::string>& tags) {
        return std::string(name) + "|" + std::string(file) + "|" + std::string(code) + "|" + std::to_string(tags.size());
      });
  EXPECT_EQ(embedded, (std::vector<std::string>{"f||c|0", "|||0"}));
}

TEST(AgentConversions, ToolCallGroupKeepsCallOrder) {
  // The first call finishes only after the second has: the results still come in call order.
  std::vector<agent::AgentToolCall> calls{{"1", "slow", "{}"}, {"2", "fast", "{}"}};
  std::promise<void> fast_done;
  std::shared_future<void> fast_finished = fast_done.get_future().share();
  auto tasks = agent::tool_call_tasks(calls, [&](const agent::AgentToolCall& call) {
    if (call.name == "slow") {
      EXPECT_EQ(fast_finished.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the calls ran one by one";
    } else {
      fast_done.set_value();
    }
    return call.id + ":" + call.name;
  });
  EXPECT_EQ(agent::run_task_group(std::move(tasks)), (std::vector<std::string>{"1:slow", "2:fast"}));
}

}  // namespace
}  // namespace kestrune::commands
