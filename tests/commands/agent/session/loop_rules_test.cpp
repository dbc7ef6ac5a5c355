// The rules of the run's extras as tables: the workflow gate and stop hooks, the conversation
// rows, byte cuts, the research text, browser requests, the sub-agent's reads and limits, and
// the cloud auto-sync's path test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/agent/session/after_run_index.h"
#include "commands/agent/session/browser_controller.h"
#include "commands/agent/session/conversation_persist.h"
#include "commands/agent/session/loop_run_tools.h"
#include "commands/agent/session/stop_hooks.h"
#include "commands/agent/session/sub_agents.h"
#include "commands/agent/session/text_cuts.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class TempProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a "/": the folder is one level, removed whole.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '-');
    root_ = fs::temp_directory_path() / ("kestrune-loop-rules-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "proj" / ".agent-state");
    project_ = (root_ / "proj").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  json read_json(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
  }
  fs::path plan_path() const { return root_ / "proj" / ".agent-state" / "workflow.json"; }

  fs::path root_;
  std::string project_;
};

using WorkflowGate = TempProject;

TEST_F(WorkflowGate, ThreePhasesAdvanceOneStopAtATimeAndThenComplete) {
  write(plan_path(), json({{"status", "active"},
                           {"current_phase", 0},
                           {"phases",
                            {{{"name", "done"}, {"status", "completed"}, {"prompt", "x"}},
                             {{"name", "A"}, {"status", "pending"}, {"prompt", "a"}, {"model", "grok-4"}},
                             {{"status", "pending"}},
                             {{"name", "B"}, {"status", "pending"}, {"prompt", "b"}}}}})
                         .dump());
  auto first = workflow_gate(std::nullopt, project_);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "[Phase 2: A]\na\n\n[Use model: grok-4]");
  auto plan = read_json(plan_path());
  EXPECT_EQ(plan["current_phase"], 1);
  EXPECT_EQ(plan["phases"][1]["status"], "active");

  write(root_ / "proj" / ".agent-state" / "context.md", "did A");
  auto second = workflow_gate(std::nullopt, project_);
  ASSERT_TRUE(second);
  // The pending phase without a prompt is passed over.
  EXPECT_EQ(*second, "[Previous work summary]\ndid A\n\n[Phase 4: B]\nb");
  plan = read_json(plan_path());
  EXPECT_EQ(plan["phases"][1]["status"], "completed");
  EXPECT_EQ(plan["phases"][3]["status"], "active");

  EXPECT_FALSE(workflow_gate(std::nullopt, project_));
  plan = read_json(plan_path());
  EXPECT_EQ(plan["status"], "completed");
  EXPECT_EQ(plan["phases"][3]["status"], "completed");
  EXPECT_FALSE(fs::exists(plan_path().string() + ".tmp"));
}

struct GateCase {
  const char* name;
  const char* plan;  // null: no file
  bool continues;
};

class GateCases : public TempProject, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateCases, AllowOrContinue) {
  const auto& c = GetParam();
  if (c.plan) write(plan_path(), c.plan);
  const std::string before = c.plan ? c.plan : "";
  EXPECT_EQ(workflow_gate(std::nullopt, project_).has_value(), c.continues);
  // A gate that allows the stop for its budget or shape leaves the file alone.
  if (c.plan && !c.continues) {
    std::ifstream in(plan_path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, GateCases,
    ::testing::Values(
        GateCase{"missing", nullptr, false}, GateCase{"not_json", "{oops", false},
        GateCase{"not_active", R"({"status":"paused","phases":[{"status":"pending","prompt":"a"}]})", false},
        GateCase{"phases_not_a_list", R"({"status":"active","phases":{}})", false},
        GateCase{"budget_spent",
                 R"({"status":"active","current_phase":0,"total_cost":5,"budget_limit":5,"phases":[{"status":"active","prompt":"a"},{"status":"pending","prompt":"b"}]})",
                 false},
        GateCase{"zero_budget_is_no_limit",
                 R"({"status":"active","current_phase":0,"total_cost":5,"budget_limit":0,"phases":[{"status":"active","prompt":"a"},{"status":"pending","prompt":"b"}]})",
                 true},
        GateCase{"odd_current_phase_counts_as_0",
                 R"({"status":"active","current_phase":"two","phases":[{"status":"active","prompt":"a"},{"status":"pending","prompt":"b"}]})",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkflowGate, APlanElsewhereInTheProjectStillTakesTheProjectsSummary) {
  const fs::path plan = root_ / "proj" / "plans" / "flow.json";
  write(plan, R"({"status":"active","current_phase":0,"phases":[{"status":"active","prompt":"a"},{"status":"pending","name":"B","prompt":"b"}]})");
  write(root_ / "proj" / ".agent-state" / "context.md", "did A");
  write(root_ / "proj" / "plans" / "context.md", "not the summary");
  auto continuation = workflow_gate(plan.string(), project_);
  ASSERT_TRUE(continuation);
  EXPECT_EQ(*continuation, "[Previous work summary]\ndid A\n\n[Phase 2: B]\nb");
}

TEST_F(WorkflowGate, APlanOutsideTheProjectAllowsTheStopAndIsNotWritten) {
  const fs::path outside = root_ / "elsewhere.json";
  const std::string text = R"({"status":"active","current_phase":0,"phases":[{"status":"active","prompt":"a"},{"status":"pending","prompt":"b"}]})";
  write(outside, text);
  EXPECT_FALSE(workflow_gate(outside.string(), project_));
  EXPECT_FALSE(workflow_gate(std::string("../elsewhere.json"), project_));
  std::ifstream in(outside);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), text);
}

using StopHooks = TempProject;

hooks::AgentHook command_hook(std::string name, std::string command, bool enabled = true) {
  hooks::AgentHook hook;
  hook.name = std::move(name);
  hook.enabled = enabled;
  hook.trigger = hooks::HookTrigger::stop;
  hook.action = hooks::CommandAction{std::move(command), 5};
  return hook;
}

TEST_F(StopHooks, ExitStatusTwoForcesOneMoreTurnAndOthersAllow) {
  std::vector<std::pair<std::string, std::string>> events;
  auto sink = [&](std::string_view event, std::string payload) { events.emplace_back(event, std::move(payload)); };
  std::vector<hooks::AgentHook> list{command_hook("off", "echo never >&2; exit 2", false),
                                     command_hook("one", "echo out; exit 1"),
                                     command_hook("two", "echo keep going; exit 2"),
                                     command_hook("three", "echo never >&2; exit 2")};
  auto continuation = evaluate_stop_hooks(list, project_, sink);
  ASSERT_TRUE(continuation);
  EXPECT_EQ(*continuation, "keep going\n");
  ASSERT_EQ(events.size(), 2U);
  auto first = json::parse(events[0].second), second = json::parse(events[1].second);
  EXPECT_EQ(events[0].first, "agent-hook-result");
  EXPECT_EQ(first["hookName"], "one");
  EXPECT_EQ(first["output"], "Allow stop");
  EXPECT_EQ(first["actionType"], "workflow");
  EXPECT_EQ(first["trigger"], "stop");
  EXPECT_EQ(second["output"], "Continuing: keep going\n");
}

TEST_F(StopHooks, AHookThatRunsOverItsTimeAllowsTheStop) {
  auto hook = command_hook("slow", "sleep 5; exit 2");
  hook.action = hooks::CommandAction{"sleep 5; echo late >&2; exit 2", 1};
  std::vector<hooks::AgentHook> list{hook};
  EXPECT_FALSE(evaluate_stop_hooks(list, project_, {}));
}

TEST(ConversationRows, TitleRules) {
  auto user = [](std::optional<std::string> text) {
    return AgentChatMessage{"user", std::move(text), std::nullopt, std::nullopt, std::nullopt};
  };
  const std::string eighty(80, 'a'), eighty_one(81, 'b');
  struct Case {
    std::vector<AgentChatMessage> history;
    std::string title;
  } cases[] = {
      {{}, "Agent session"},
      {{{"assistant", "hi", std::nullopt, std::nullopt, std::nullopt}}, "Agent session"},
      {{user(std::nullopt)}, "Agent session"},
      {{user("  hello \n")}, "hello"},
      {{user("   ")}, ""},
      {{user(eighty)}, eighty},
      {{user(eighty_one)}, std::string(77, 'b') + "..."},
      // Byte 77 inside "é" (two bytes at offsets 76 and 77): the cut moves before it.
      {{user(std::string(76, 'c') + "\u00e9" + std::string(10, 'd'))}, std::string(76, 'c') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(conversation_title(c.history), c.title);
}

TEST(ConversationRows, ProjectNames) {
  EXPECT_EQ(conversation_project("/home/u/work/app"), "app");
  EXPECT_EQ(conversation_project("/home/u/work/app/"), "app");
  EXPECT_EQ(conversation_project("/"), std::nullopt);
  EXPECT_EQ(conversation_project(""), std::nullopt);
  EXPECT_EQ(conversation_project("/home/u/.."), std::nullopt);
}

TEST(ConversationRows, OneRowPerMessageThatHoldsSomething) {
  std::vector<AgentChatMessage> history{
      {"user", "do it", std::nullopt, std::nullopt, std::nullopt},
      {"assistant", std::nullopt,
       std::vector<AgentToolCallRecord>{{"c1", "read_file", "{}"}, {"c2", "x", "{}"}, {"c3", "y", "{}"}},
       std::nullopt, std::nullopt},
      {"assistant", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"assistant", std::nullopt, std::vector<AgentToolCallRecord>{}, std::nullopt, std::nullopt},
      {"tool", "out", std::nullopt, "c1", "read_file"},
  };
  auto rows = conversation_message_rows("s1", history, "2026-01-01T00:00:00Z");
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[1].seq, 1);
  EXPECT_EQ(rows[1].content, "");
  EXPECT_EQ(rows[1].tool_name, "read_file");
  EXPECT_EQ(rows[1].tool_call_id, "c1");
  EXPECT_EQ(rows[2].seq, 3);  // the empty message left a gap
  EXPECT_EQ(rows[2].tool_name, std::nullopt);
  EXPECT_EQ(rows[2].tool_call_id, std::nullopt);
  EXPECT_EQ(rows[3].tool_call_id, "c1");
  EXPECT_EQ(rows[3].tool_name, std::nullopt);
  EXPECT_NE(rows[0].id, rows[1].id);
  EXPECT_EQ(rows[0].id.size(), 36U);
}

TEST(TextCuts, NeverInsideACharacter) {
  EXPECT_EQ(byte_prefix("abc", 5), "abc");
  EXPECT_EQ(byte_prefix("abc", 2), "ab");
  EXPECT_EQ(byte_prefix("a\u00e9", 2), "a");
  EXPECT_EQ(byte_prefix("a\u20ac", 3), "a");
  EXPECT_EQ(byte_prefix("a\u20ac", 4), "a\u20ac");
}

TEST(ResearchText, CutAtThreeThousandBytesAndFourDecimals) {
  ResearchReport report{"rep-1", std::string(3000, 'r'), 7, 3, 0.1234567};
  auto whole = research_output(report);
  EXPECT_EQ(whole, "## Research Report\n\n" + std::string(3000, 'r') +
                       "\n\n---\nReport ID: rep-1\nSources: 7\nIterations: 3\nCost: $0.1235");
  report.report += "s";
  auto cut = research_output(report);
  EXPECT_NE(cut.find(std::string(3000, 'r') + "...\n\n[Report truncated \u2014 3001 total chars]"), std::string::npos);
}

TEST(BrowserRequests, RoutesAndBodies) {
  struct Case {
    const char* tool;
    json args;
    const char* route;
    json body;
  } cases[] = {
      {"browser_navigate", {{"url", "https://a.test"}}, "navigate", {{"url", "https://a.test"}}},
      {"browser_navigate", json::object(), "navigate", {{"url", nullptr}}},
      {"browser_screenshot", {{"full_page", true}}, "screenshot", {{"fullPage", true}}},
      {"browser_screenshot", {{"full_page", "true"}}, "screenshot", {{"fullPage", false}}},
      {"browser_click", {{"selector", "#b"}}, "click", {{"selector", "#b"}}},
      {"browser_type", {{"selector", "#i"}, {"text", "it's"}}, "type", {{"selector", "#i"}, {"text", "it's"}}},
      {"browser_get_text", json::object(), "getText", json::object()},
      {"browser_get_html", {{"selector", "main"}}, "getHtml", {{"selector", "main"}}},
      {"browser_eval_js", {{"script", "1+1"}}, "evalJs", {{"script", "1+1"}}},
      {"browser_close", {{"x", 1}}, "close", json::object()},
  };
  for (const auto& c : cases) {
    auto request = browser_request(c.tool, c.args);
    ASSERT_TRUE(request) << c.tool;
    EXPECT_EQ(request->first, c.route) << c.tool;
    EXPECT_EQ(request->second, c.body) << c.tool;
  }
  EXPECT_FALSE(browser_request("browser_fly", json::object()));
  EXPECT_NE(controller_program().find("server.listen(PORT, HOST"), std::string_view::npos);
}

using SubAgentReads = TempProject;

TEST_F(SubAgentReads, InsideTheRootOnlyAndNeverProtectedPaths) {
  write(root_ / "proj" / "src" / "a.txt", "alpha");
  write(root_ / "secret.txt", "no");
  write(root_ / "proj" / ".env", "KEY=1");
  EXPECT_EQ(sub_agent_read_file(R"({"path":"src/a.txt"})", project_), "── src/a.txt (5 bytes) ──\nalpha");
  for (const char* args : {R"({"path":"../secret.txt"})", R"({"path":"/etc/hostname"})", R"({"path":".env"})"}) {
    auto text = sub_agent_read_file(args, project_);
    EXPECT_TRUE(text.starts_with("Error reading file: ")) << args << " " << text;
  }
  EXPECT_NE(sub_agent_read_file(R"({"path":"../secret.txt"})", project_).find("is outside the project folder"),
            std::string::npos);
  // Another name of the file outside the root, or of .env.
  std::filesystem::create_hard_link(root_ / "secret.txt", root_ / "proj" / "src" / "h.txt");
  std::filesystem::create_hard_link(root_ / "proj" / ".env", root_ / "proj" / "src" / "e.txt");
  for (const char* name : {"src/h.txt", "src/e.txt"})
    EXPECT_EQ(sub_agent_read_file(nlohmann::json({{"path", name}}).dump(), project_),
              "Error reading file: Cannot read '" + std::string(name) +
                  "': it is a hard link, and the same file may have a name outside the project or a protected one")
        << name;
}

TEST_F(SubAgentReads, TheSeventhSpawnIsRefusedWithoutAnEvent) {
  std::uint64_t counter = 6;
  SpawnContext context{&counter, project_, "k", "http://127.0.0.1:9", nullptr};
  EXPECT_EQ(spawn_sub_agent(R"({"mission":"m"})", context),
            "Error: maximum sub-agents (6) reached for this session. Work with existing reports or use tools "
            "directly.");
  EXPECT_EQ(counter, 6U);
}

TEST(AutoSyncPaths, WholeComponentsOnly) {
  struct Case {
    const char* project;
    const char* folder;
    bool inside;
  } cases[] = {{"/home/u/app", "/home/u/app", true},   {"/home/u/app/sub", "/home/u/app", true},
               {"/home/u/app2", "/home/u/app", false}, {"/home/u/app", "/home/u/app/", true},
               {"/home/u", "/home/u/app", false},      {"/x", "", false}};
  for (const auto& c : cases) EXPECT_EQ(project_in_folder(c.project, c.folder), c.inside) << c.project << " " << c.folder;
}

}  // namespace
}  // namespace kestrune::commands::agent::session
