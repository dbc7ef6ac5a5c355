// Hooks with real bash commands: selection, the pre-tool decision, the other triggers' actions,
// time-outs, signals and the quoting of the tool's arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "commands/hooks/hook_runner.h"
#include "commands/hooks/shell_command.h"
#include "support/descendant_watch.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::hooks {
namespace {

struct EventLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  EventSink sink() {
    return [this](std::string_view name, std::string payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), nlohmann::json::parse(payload));
    };
  }
};

AgentHook command_hook(std::string name, HookTrigger trigger, std::string command,
                       std::optional<std::uint64_t> timeout = std::nullopt,
                       std::optional<std::vector<std::string>> filter = std::nullopt) {
  return {std::move(name), true, trigger, CommandAction{std::move(command), timeout}, std::move(filter)};
}

TEST(SelectHooks, FiltersByTriggerEnabledAndToolName) {
  const std::vector<AgentHook> hooks = {
      {"read-only", true, HookTrigger::pre_tool_use, NotifyAction{"m"}, std::vector<std::string>{"read_file"}},
      {"all", true, HookTrigger::pre_tool_use, NotifyAction{"m"}, std::vector<std::string>{}},
      {"off", false, HookTrigger::pre_tool_use, NotifyAction{"m"}, std::nullopt},
      {"end", true, HookTrigger::iteration_end, NotifyAction{"m"}, std::vector<std::string>{"read_file"}},
      {"done", true, HookTrigger::tool_completed, NotifyAction{"m"}, std::vector<std::string>{"read_file"}},
  };
  auto names = [](const std::vector<const AgentHook*>& selected) {
    std::vector<std::string> out;
    for (auto* hook : selected) out.push_back(hook->name);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::pre_tool_use, "read_file")), (V{"read-only", "all"}));
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::pre_tool_use, "Read_File")), (V{"all"}));
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::pre_tool_use, std::nullopt)), (V{"all"}));
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::iteration_end, std::nullopt)), (V{"end"}));
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::tool_completed, std::nullopt)), V{});
  EXPECT_EQ(names(select_hooks(hooks, HookTrigger::tool_completed, "read_file")), (V{"done"}));
}

TEST(PreToolHooks, InjectThenBlockStopsTheRest) {
  testing::TempFolder temp;
  EventLog log;
  const std::vector<AgentHook> hooks = {
      command_hook("inject", HookTrigger::pre_tool_use, "echo 'text A' >&2; exit 2"),
      command_hook("block", HookTrigger::pre_tool_use, "echo 'BLOCK:BLOCK: text B ' >&2; exit 1"),
      command_hook("never", HookTrigger::pre_tool_use, "touch ran"),
  };
  auto decisions = run_pre_tool_hooks(hooks, "write_file", "{}", temp.path().string(), log.sink());
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0], PreToolDecision(InjectText{"text A\n"}));
  EXPECT_EQ(decisions[1], PreToolDecision(BlockCall{"text B"}));
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].second,
            nlohmann::json::parse(R"({"hookName":"inject","trigger":"pre_tool_use","actionType":"pre_tool_inject",
              "success":true,"output":"text A\n","base64Data":null,"format":null})"));
  EXPECT_EQ(log.events[1].second["actionType"], "pre_tool_block");
  EXPECT_EQ(log.events[1].second["success"], false);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "ran"));
}

TEST(PreToolHooks, ApproveOnEverythingElse) {
  testing::TempFolder temp;
  struct Case {
    std::string command;
    std::optional<std::uint64_t> timeout;
  };
  const std::vector<Case> approving = {
      {"exit 0", {}},
      {"echo 'block: lower case' >&2; exit 1", {}},
      {"echo 'no marker' >&2; exit 1", {}},
      {"echo 'on stdout only'; exit 2", {}},
      {"exit 3", {}},
      {"sleep 5", 0},  // runs out of time: fails open
      {"kill -9 $$", {}},
  };
  for (const auto& c : approving) {
    EventLog log;
    const std::vector<AgentHook> hooks = {command_hook("h", HookTrigger::pre_tool_use, c.command, c.timeout)};
    EXPECT_TRUE(run_pre_tool_hooks(hooks, "t", "{}", temp.path().string(), log.sink()).empty()) << c.command;
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second["actionType"], "pre_tool_approve") << c.command;
    EXPECT_TRUE(log.events[0].second["output"].is_null());
  }
  EventLog log;
  const std::vector<AgentHook> marker_only = {
      command_hook("h", HookTrigger::pre_tool_use, "printf BLOCK: >&2; exit 1")};
  auto decisions = run_pre_tool_hooks(marker_only, "t", "{}", temp.path().string(), log.sink());
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], PreToolDecision(BlockCall{""}));
}

TEST(PreToolHooks, PassTheToolAndItsArgumentsUnchanged) {
  testing::TempFolder temp;
  const std::string args = R"({"command":"echo 'it''s' \"$(rm -rf x)\" `id`; exit 9"})";
  const auto script =
      temp.write("hook.sh", "#!/bin/bash\nprintf '%s|%s' \"$HOOK_TOOL_NAME\" \"$HOOK_TOOL_ARGS\" >&2\nexit 2\n");
  std::filesystem::permissions(script, std::filesystem::perms(0755));
  // A script the command starts, and the command's own text, see the same two variables.
  for (const char* command : {"./hook.sh", R"(printf '%s|%s' "$HOOK_TOOL_NAME" "$HOOK_TOOL_ARGS" >&2; exit 2)"}) {
    const std::vector<AgentHook> hooks = {command_hook("env", HookTrigger::pre_tool_use, command)};
    auto decisions = run_pre_tool_hooks(hooks, "execute_command", args, temp.path().string(), {});
    ASSERT_EQ(decisions.size(), 1u) << command;
    EXPECT_EQ(decisions[0], PreToolDecision(InjectText{"execute_command|" + args})) << command;
  }
}

TEST(RunHooks, ReportsCommandsNotesAndWorkflows) {
  testing::TempFolder temp;
  EventLog log;
  const std::vector<AgentHook> hooks = {
      command_hook("quiet", HookTrigger::tool_completed, "exit 3"),
      command_hook("complain", HookTrigger::tool_completed, "echo out; echo 'fix this' >&2; exit 2"),
      command_hook("long", HookTrigger::tool_completed, "head -c 5000 /dev/zero | tr '\\0' a"),
      command_hook("signal", HookTrigger::tool_completed, "kill -TERM $$"),
      command_hook("slow", HookTrigger::tool_completed, "sleep 60", 1),
      {"note", true, HookTrigger::tool_completed, NotifyAction{"hello"}, std::nullopt},
      {"flow", true, HookTrigger::tool_completed, WorkflowAction{}, std::nullopt},
  };
  auto report = run_hooks(hooks, HookTrigger::tool_completed, "write_file", temp.path().string(), log.sink());
  ASSERT_EQ(report.results.size(), 7u);
  EXPECT_EQ(report.results[0].output, "Command exited with code 3");
  EXPECT_FALSE(report.results[0].success);
  EXPECT_EQ(report.results[1].output, "out\n\nfix this\n");
  EXPECT_FALSE(report.results[1].success);
  EXPECT_EQ(report.feedback, std::vector<std::string>{"fix this\n"});
  EXPECT_EQ(report.results[2].output, std::string(2000, 'a') + "\n... (truncated)");
  EXPECT_TRUE(report.results[2].success);
  EXPECT_EQ(report.results[3].output, "Command exited with code -1");
  EXPECT_FALSE(report.results[3].success);
  EXPECT_EQ(report.results[4].output, "Hook command timed out after 1s");
  EXPECT_EQ(report.results[5].output, "hello");
  EXPECT_TRUE(report.results[5].success);
  EXPECT_EQ(report.results[6].output, "Workflow check (handled by stop hook)");
  EXPECT_EQ(report.results[6].action_type, "workflow");
  ASSERT_EQ(log.events.size(), 7u);
  EXPECT_EQ(log.events[0].first, "agent-hook-result");
  EXPECT_EQ(log.events[0].second["trigger"], "tool_completed");
  EXPECT_FALSE(log.events[1].second.contains("feedback"));
}

TEST(RunHookCommand, CapsTheTimeOut) {
  testing::TempFolder temp;
  auto zero = run_hook_command("sleep 3", 0, temp.path().string());
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), "Hook command timed out after 0s");
  auto capped = run_hook_command("true", 500, temp.path().string());
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_EQ(capped->exit_code, 0);
  auto missing_folder = run_hook_command("true", {}, (temp.path() / "none").string());
  ASSERT_FALSE(missing_folder);
  EXPECT_TRUE(missing_folder.error().starts_with("Failed to execute hook command: ")) << missing_folder.error();
}

// What a hook leaves running ends with it, a job that left its process group too.
TEST(RunHookCommand, WhatItLeavesRunningEndsWithIt) {
  testing::TempFolder temp;
  const std::string tag = kestrune::testing::run_tag();
  const std::string job = "sleep " + tag + " >/dev/null 2>&1 &";
  for (const std::string& line : {job, "setsid " + job}) {
    SCOPED_TRACE(line);
    kestrune::testing::DescendantWatch watch;
    auto ran = run_hook_command(line + "\necho started >&2; exit 2", {}, temp.path().string());
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 2);
    EXPECT_EQ(ran->stderr_text, "started\n");
    EXPECT_EQ(watch.tagged_survivors(tag, std::chrono::seconds(60)), std::vector<std::string>{});
  }
}

TEST(HookRecords, DecodeAndRefuseAsTheRecordsLayerSays) {
  auto hook = records::from_text<AgentHook>(
      R"({"name":"n","enabled":true,"trigger":"pre_tool_use",)"
      R"("action":{"type":"command","command":"x","timeout_secs":5},"toolFilter":["a"]})");
  ASSERT_TRUE(hook) << hook.error();
  EXPECT_EQ(std::get<CommandAction>(hook->action).timeout_secs, 5u);
  auto lint = records::from_text<AgentHook>(
      R"({"name":"n","enabled":true,"trigger":"tool_completed","action":{"type":"lint"}})");
  ASSERT_TRUE(lint) << lint.error();
  EXPECT_FALSE(std::get<LintAction>(lint->action).fix.has_value());
  EXPECT_FALSE(records::from_text<AgentHook>(
      R"({"name":"n","enabled":true,"trigger":"later","action":{"type":"notify","message":"m"}})"));
  EXPECT_FALSE(
      records::from_text<AgentHook>(R"({"name":"n","enabled":true,"trigger":"stop","action":{"type":"beep"}})"));
  auto missing = records::from_text<AgentHook>(R"({"name":"n","trigger":"stop","action":{"type":"workflow"}})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `enabled`"), std::string::npos) << missing.error();
  auto no_command =
      records::from_text<AgentHook>(R"({"name":"n","enabled":true,"trigger":"stop","action":{"type":"command"}})");
  ASSERT_FALSE(no_command);
  EXPECT_NE(no_command.error().find("missing field `command`"), std::string::npos) << no_command.error();
}

TEST(ShellCommand, UsesTheUsersShell) {
  {
    kestrune::testing::ScopedEnv env;
    env.unset("SHELL");
    EXPECT_EQ(shell_command("ls").program, "/bin/bash");
  }
  kestrune::testing::ScopedEnv env;
  env.set("SHELL", "/bin/sh");
  const auto invocation = shell_command("ls -l");
  EXPECT_EQ(invocation.program, "/bin/sh");
  EXPECT_EQ(invocation.args, (std::vector<std::string>{"-c", "ls -l"}));
}

TEST(RunEditCheck, TakesTheVerifyTimeLimit) {
  using std::chrono::seconds;
  EXPECT_EQ(verify_timeout(nlohmann::json::parse(R"({"timeout_sec":1000})")), seconds(300));
  EXPECT_EQ(verify_timeout(nlohmann::json::parse(R"({"timeout_sec":5})")), seconds(5));
  EXPECT_EQ(verify_timeout(nlohmann::json::parse(R"({"timeout_sec":"5"})")), seconds(120));
  EXPECT_EQ(verify_timeout(nlohmann::json::parse(R"({"timeout_sec":-1})")), seconds(120));
  EXPECT_EQ(verify_timeout(nlohmann::json::parse(R"({"timeout_secs":5})")), seconds(120));
}

TEST(RunEditCheck, BoundsOutputAndReportsTheEnding) {
  testing::TempFolder temp;
  const std::string folder = temp.path().string();
  auto big = run_edit_check("head -c 10000 /dev/zero | tr '\\0' x", folder, std::chrono::seconds(10));
  EXPECT_EQ(big.stdout_text, std::string(8192, 'x') + "...\n[truncated — 10000 total bytes]");
  EXPECT_TRUE(format_check_report(big).starts_with("PASS (exit 0)\n── stdout ──\nxxx"));
  auto three = run_edit_check("exit 3", folder, std::chrono::seconds(10));
  EXPECT_EQ(format_check_report(three), "FAIL (exit 3)\n");
  auto slow = run_edit_check("sleep 60", folder, std::chrono::seconds(1));
  EXPECT_EQ(format_check_report(slow), "FAIL\n── stderr ──\nCommand timed out after 1s\n");
}

}  // namespace
}  // namespace kestrune::commands::hooks
