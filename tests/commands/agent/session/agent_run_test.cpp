// agent_run through the headless shell: the xAI road against a loopback Responses fake, real git
// in a temporary HOME, approvals answered through the permission commands, retries on a recorded
// clock, Stop, the step limits and the provider road.
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <tuple>

#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/project_setup.h"
#include "commands/agent/session/provider_road.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::agent::session::testing {
namespace {

TEST_F(AgentSession, MalformedRequestsAnswerTheDecoderTextAndSendNothing) {
  EXPECT_EQ(run_failure({{"sandboxPath", project_}}),
            "invalid args `request` for command `agent_run`: missing field `message`");
  EXPECT_EQ(run_failure(json::object()), "invalid args `request` for command `agent_run`: missing field `message`");
  EXPECT_EQ(run_failure({{"message", "m"}, {"sandboxPath", project_}, {"maxSteps", -1}}),
            "invalid args `request` for command `agent_run`: invalid value: integer `-1`, expected usize");
  EXPECT_EQ(run_failure({{"message", "m"}, {"sandboxPath", project_}, {"model", nullptr}}),
            "invalid args `request` for command `agent_run`: invalid type: null, expected a string");
  auto missing = invoke("agent_run", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("invalid args `request` for command `agent_run`"), std::string::npos) << missing.json;
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(agent_event_names().empty());
}

TEST_F(AgentSession, WithoutAnXaiKeyTheRunEndsBeforeTouchingTheFolder) {
  app_->state->xai_api_key->set(std::nullopt);
  auto request = base_request();
  request["sandboxPath"] = (home_ / "not-yet").string();
  EXPECT_EQ(run_failure(request), "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  EXPECT_FALSE(std::filesystem::exists(home_ / "not-yet"));
  EXPECT_TRUE(agent_event_names().empty());
}

TEST_F(AgentSession, ATextAnswerCompletesTheRunWithItsEventsRecordsAndGit) {
  const auto body = completed_stream(
      completed_response(
          "resp_1", json::array({text_item("Hi there")}),
          {{"input_tokens", 1000}, {"output_tokens", 10}, {"input_tokens_details", {{"cached_tokens", 800}}}}),
      {sse("response.created", {{"type", "response.created"}}), "event: x\ndata: not json\n\n", "data: [DONE]\n\n",
       sse("response.output_text.delta", {{"delta", "Hi "}}), sse("response.output_text.delta", {{"delta", "there"}})});
  // Split every 7 bytes: events and characters arrive in pieces.
  fake_.on("POST", "/v1/responses", fakes::Reply::stream(fakes::split_every(body, 7)));
  auto answer = run_request(base_request("Say hi — please"));
  EXPECT_EQ(answer["finalContent"], "Hi there");
  EXPECT_EQ(answer["totalToolCalls"], 0);
  EXPECT_EQ(answer["modelUsed"], road_model(model_catalogue::Provider::xai));
  EXPECT_EQ(answer["responseId"], "resp_1");
  EXPECT_EQ(answer["messages"], json::parse(R"([{"role":"assistant","content":"Hi there"}])"));

  EXPECT_EQ(agent_event_names(), (std::vector<std::string>{"agent-stream-start", "agent-text-delta", "agent-text-delta",
                                                           "agent-usage", "agent-step-complete"}));
  EXPECT_EQ(events_named("agent-stream-start")[0].payload_json, R"({"iteration":0})");
  EXPECT_EQ(events_named("agent-text-delta")[0].payload_json, R"({"delta":"Hi "})");
  auto step = json::parse(events_named("agent-step-complete")[0].payload_json);
  EXPECT_EQ(step["finishReason"], "end_turn");
  EXPECT_EQ(step["toolCalls"], json::array());
  EXPECT_EQ(step["text"], "Hi there");
  auto usage = json::parse(events_named("agent-usage")[0].payload_json);
  EXPECT_EQ(usage["cachedTokens"], 800);
  EXPECT_EQ(usage["sessionId"], "unknown");

  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 1U);
  EXPECT_EQ(fake_.requests_to("POST", "/v1/responses")[0].header("Authorization"), "Bearer xai-key");
  EXPECT_EQ(bodies[0]["model"], road_model(model_catalogue::Provider::xai));
  EXPECT_EQ(bodies[0]["max_output_tokens"], 16384);
  EXPECT_EQ(bodies[0]["stream"], true);
  EXPECT_EQ(bodies[0]["input"], json::parse(R"([{"role":"user","content":"Say hi — please"}])"));
  EXPECT_TRUE(bodies[0]["instructions"].get<std::string>().starts_with(
      "You are an expert coding agent. You have access to a project directory at '" + project_ + "'.\n"));
  EXPECT_FALSE(bodies[0].contains("previous_response_id"));
  EXPECT_EQ(bodies[0]["tools"][0], json({{"type", "code_execution"}}));

  // The folder became a repository with the ignore file and its first commit.
  EXPECT_TRUE(std::filesystem::exists(home_ / "proj" / ".gitignore"));
  EXPECT_EQ(git({"log", "--format=%s"}), "Initial commit (auto-created by Kestrune)\n");
  handle_->background_writes().wait();
  auto activity = rows("SELECT * FROM activity WHERE source = 'agent'");
  ASSERT_GE(activity.size(), 2U);
  bool completed = false;
  for (auto& row : activity) {
    if (row["category"] == "session_complete") {
      completed = true;
      EXPECT_TRUE(row["summary"].get<std::string>().starts_with("Completed: 0 tools, $")) << row;
    }
  }
  EXPECT_TRUE(completed) << activity;
}

// A folder inside a repository git refuses for its owner is another user's work, no plain folder:
// the run makes no repository of its own there and writes no ignore file, leaves theirs as it
// is, and goes on without git.
TEST_F(AgentSession, ARunInsideARepositoryGitRefusesMakesNoneOfItsOwn) {
  namespace fs = std::filesystem;
  ASSERT_NE(git({"init", "-q"}), "(failed)");
  ASSERT_NE(git({"commit", "-q", "--allow-empty", "-m", "theirs"}), "(failed)");
  const fs::path folder = home_ / "proj" / "sub";
  fs::create_directories(folder);
  kestrune::testing::ScopedEnv env;
  kestrune::testing::give_to_another_owner(home_ / "proj", env);
  if (HasFatalFailure()) return;
  fake_.on("POST", "/v1/responses",
           fakes::Reply::stream({completed_stream(completed_response("r1", json::array({text_item("Hi")})))}));
  auto request = base_request();
  request["sandboxPath"] = folder.string();
  EXPECT_EQ(run_request(request)["finalContent"], "Hi");
  EXPECT_FALSE(fs::exists(folder / ".git"));
  EXPECT_FALSE(fs::exists(folder / ".gitignore"));
  EXPECT_EQ(git({"-c", "safe.directory=*", "log", "--format=%s"}), "theirs\n");
  EXPECT_EQ(git({"-c", "safe.directory=*", "status", "--porcelain", "--untracked-files=no"}), "");
}

// Nor is a folder inside a repository the user's settings keep from git a plain one: a bare
// repository under safe.bareRepository=explicit, from its top and from a folder inside it, and a
// subfolder of the project that GIT_CEILING_DIRECTORIES stops git's search at. No repository and
// no ignore file of the run's goes there, and the project keeps its own history.
TEST_F(AgentSession, NoRepositoryIsMadeInsideOneTheUsersSettingsHide) {
  namespace fs = std::filesystem;
  ASSERT_NE(git({"init", "-q"}), "(failed)");
  ASSERT_NE(git({"commit", "-q", "--allow-empty", "-m", "theirs"}), "(failed)");
  ASSERT_NE(git({"config", "--global", "safe.bareRepository", "explicit"}), "(failed)");
  const fs::path bare = home_ / "shared.git";
  fs::create_directories(bare / "sub");
  process::RunOptions in_bare;
  in_bare.working_dir = bare.string();
  const auto made = process::run("git", std::vector<std::string>{"init", "-q", "--bare"}, in_bare);
  ASSERT_TRUE(made && made->succeeded());
  const fs::path below_ceiling = home_ / "proj" / "sub";
  fs::create_directories(below_ceiling);
  kestrune::testing::ScopedEnv env;
  env.set("GIT_CEILING_DIRECTORIES", project_);
  for (const fs::path& folder : {bare, bare / "sub", below_ceiling}) {
    SCOPED_TRACE(folder.string());
    auto_initialise_git(folder.string());
    EXPECT_FALSE(fs::exists(folder / ".git"));
    EXPECT_FALSE(fs::exists(folder / ".gitignore"));
  }
  env.unset("GIT_CEILING_DIRECTORIES");
  EXPECT_EQ(git({"log", "--format=%s"}), "theirs\n");
}

TEST_F(AgentSession, AToolCallRunsIsCheckpointedAndFeedsTheNextTurn) {
  const json args = {{"path", "notes.txt"}, {"content", "one\n"}};
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(
                completed_response("resp_a", json::array({call_item("call_1", "write_file", args)})),
                {sse("response.output_item.added",
                     {{"item", {{"type", "function_call"}, {"call_id", "call_1"}, {"name", "write_file"}}}}),
                 sse("response.output_item.added", {{"item", {{"type", "web_search_call"}, {"id", "ws_1"}}}})})}),
            fakes::Reply::stream({completed_stream(completed_response("resp_b", json::array({text_item("done")})))})});
  app_->state->permission_channel->set_mode(state::PermissionMode::skip_all);
  // The executor's write_file branch belongs to another area; the run answers with whatever the
  // tool layer answers, and the checkpoint is made all the same. The project is a repository
  // already, so the run leaves it as it is.
  git({"init", "-q"});
  git({"commit", "-q", "--allow-empty", "-m", "start"});
  std::ofstream(home_ / "proj" / "changed.txt") << "x";
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["finalContent"], "done");
  EXPECT_EQ(answer["totalToolCalls"], 1);
  EXPECT_EQ(answer["responseId"], "resp_b");

  auto calls = events_named("agent-tool-call");
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(calls[0].payload_json,
            R"({"toolCallId":"call_1","name":"write_file","arguments":"","status":"planning","serverSide":false})");
  EXPECT_EQ(calls[1].payload_json,
            R"({"toolCallId":"ws_1","name":"web_search","arguments":"","status":"server","serverSide":true})");
  EXPECT_EQ(json::parse(calls[2].payload_json)["status"], "executing");
  auto results = events_named("agent-tool-result");
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(json::parse(results[0].payload_json)["status"], "completed");

  auto checkpoints = events_named("agent-git-checkpoint");
  ASSERT_EQ(checkpoints.size(), 1U);
  auto checkpoint = json::parse(checkpoints[0].payload_json);
  EXPECT_EQ(checkpoint["message"], "tx-agent: write_file — write notes.txt");
  EXPECT_EQ(git({"log", "-1", "--format=%s|%an"}), "tx-agent: write_file — write notes.txt|VO Zadoz\n");
  EXPECT_EQ(git({"rev-parse", "HEAD"}), checkpoint["hash"].get<std::string>() + "\n");

  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_EQ(bodies[1]["previous_response_id"], "resp_a");
  EXPECT_FALSE(bodies[1].contains("instructions"));
  ASSERT_EQ(bodies[1]["input"].size(), 1U);
  EXPECT_EQ(bodies[1]["input"][0]["type"], "function_call_output");
  EXPECT_EQ(bodies[1]["input"][0]["call_id"], "call_1");
  auto step = json::parse(events_named("agent-step-complete")[0].payload_json);
  EXPECT_EQ(step["finishReason"], "tool_calls");
  EXPECT_EQ(step["toolCalls"][0]["name"], "write_file");
}

// A write while the project is in the middle of a merge: the agent's checkpoint would take the
// conflict markers as the resolution and conclude the merge. The call runs, no checkpoint is
// made or announced, the merge stays as git stopped it, and the activity log says why.
TEST_F(AgentSession, AWriteInTheMiddleOfAMergeLeavesTheMergeAndSaysWhy) {
  const json args = {{"path", "notes.txt"}, {"content", "one\n"}};
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(
                completed_response("resp_a", json::array({call_item("call_1", "write_file", args)})))}),
            fakes::Reply::stream({completed_stream(completed_response("resp_b", json::array({text_item("done")})))})});
  app_->state->permission_channel->set_mode(state::PermissionMode::skip_all);
  const auto dir = home_ / "proj";
  git({"init", "-q"});
  std::ofstream(dir / "a.txt") << "base\n";
  git({"add", "a.txt"});
  git({"commit", "-q", "-m", "base"});
  git({"checkout", "-q", "-b", "other"});
  std::ofstream(dir / "a.txt") << "theirs\n";
  git({"commit", "-q", "-am", "theirs"});
  git({"checkout", "-q", "-"});
  std::ofstream(dir / "a.txt") << "ours\n";
  git({"commit", "-q", "-am", "ours"});
  EXPECT_EQ(git({"merge", "-q", "other"}), "(failed)");
  const std::string head = git({"rev-parse", "HEAD"});
  const std::string unmerged = git({"ls-files", "-u"});
  ASSERT_NE(unmerged, "");

  EXPECT_EQ(run_request(base_request())["finalContent"], "done");
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
  EXPECT_TRUE(events_named("agent-git-checkpoint").empty());
  EXPECT_EQ(git({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(git({"ls-files", "-u"}), unmerged);
  EXPECT_TRUE(std::filesystem::exists(dir / ".git" / "MERGE_HEAD"));
  handle_->background_writes().wait();
  auto skipped = rows("SELECT * FROM activity WHERE category = 'checkpoint_skipped'");
  ASSERT_EQ(skipped.size(), 1U);
  EXPECT_EQ(skipped[0]["summary"],
            "No checkpoint was made: git is in the middle of something: a merge is in progress (MERGE_HEAD); "
            "unmerged paths: a.txt. Finish or abort it first.");
  EXPECT_EQ(skipped[0]["level"], "warn");
}

// A run whose repository's exclude file cannot list its session log goes on all the same, and its
// log goes into none of its checkpoints: with a folder where the file goes git itself refuses to
// stage anything, so there is no checkpoint at all; with the file's folder a file (which no user,
// root neither, can write into) or the file read-only (for a user other than root), the
// checkpoint holds the run's change and no log.
TEST_F(AgentSession, ARunWhoseExcludeFileCannotBeWrittenKeepsItsLogOutOfItsCheckpoints) {
  namespace fs = std::filesystem;
  struct Layout {
    const char* name;
    void (*make)(const fs::path& info);
    bool checkpointed;
  };
  const Layout layouts[] = {
      {"the exclude path is a folder",
       [](const fs::path& info) {
         fs::remove(info / "exclude");
         fs::create_directories(info / "exclude");
       },
       false},
      {"the exclude file's folder is a file",
       [](const fs::path& info) {
         fs::remove_all(info);
         std::ofstream(info) << "not a folder\n";
       },
       true},
      {"the exclude file is read-only",
       [](const fs::path& info) {
         std::ofstream(info / "exclude") << "# kept by hand\n";
         fs::permissions(info / "exclude", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true},
  };
  app_->state->permission_channel->set_mode(state::PermissionMode::skip_all);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    fs::remove_all(project_);
    fs::create_directories(project_);
    ASSERT_NE(git({"init", "-q"}), "(failed)");
    ASSERT_NE(git({"commit", "-q", "--allow-empty", "-m", "start"}), "(failed)");
    layout.make(fs::path(project_) / ".git" / "info");
    std::ofstream(fs::path(project_) / "changed.txt") << "x";
    const std::size_t checkpoints_before = events_named("agent-git-checkpoint").size();
    fake_.on("POST", "/v1/responses",
             {fakes::Reply::stream({completed_stream(completed_response(
                  "r1", json::array({call_item("c1", "write_file", {{"path", "notes.txt"}, {"content", "one\n"}})})))}),
              fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("done")})))})});
    EXPECT_EQ(run_request(base_request())["finalContent"], "done");
    EXPECT_FALSE(fs::is_empty(fs::path(project_) / "logs" / "agent-sessions")) << "the run kept its log";
    EXPECT_EQ(events_named("agent-git-checkpoint").size() - checkpoints_before, layout.checkpointed ? 1U : 0U);
    if (layout.checkpointed) {
      EXPECT_EQ(git({"log", "-1", "--format=%s"}), "tx-agent: write_file \u2014 write notes.txt\n");
      const std::string committed = git({"ls-tree", "-r", "--name-only", "HEAD"});
      EXPECT_TRUE(committed.contains("changed.txt")) << committed;
      EXPECT_FALSE(committed.contains("logs/")) << committed;
    }
  }
}

TEST_F(AgentSession, PreToolHooksInjectAndBlock) {
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({call_item("c1", "list_directory", {{"path", "."}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("ok")})))})});
  auto request = base_request();
  request["hooks"] = json::array(
      {{{"name", "note"}, {"enabled", true}, {"trigger", "pre_tool_use"},
        {"action", {{"type", "command"}, {"command", "echo remember the tests >&2; exit 2"}}}},
       {{"name", "guard"}, {"enabled", true}, {"trigger", "pre_tool_use"},
        {"action", {{"type", "command"}, {"command", "echo BLOCK:no listing >&2; exit 1"}}}}});
  run_request(request);
  EXPECT_EQ(sent_bodies()[1]["input"][0]["output"], "BLOCKED by hook: no listing");
  // The pre-pass answers a blocked call before it is announced as running.
  EXPECT_EQ(events_named("agent-tool-call").size(), 0U);
  ASSERT_EQ(events_named("agent-tool-result").size(), 1U);
  EXPECT_EQ(json::parse(events_named("agent-tool-result")[0].payload_json)["outcome"], "refused");
  EXPECT_EQ(events_named("agent-hook-result").size(), 2U);
  handle_->background_writes().wait();
  EXPECT_TRUE(rows("SELECT * FROM activity WHERE category IN ['tool_call', 'tool_error', 'tool_blocked']").empty());
}

struct ApprovalCase {
  const char* name;
  std::optional<bool> approved;  // none: nobody answers
  const char* output_start;
  std::size_t results;
  const char* outcome;  // of the call's row, when it has one
};

class Approvals : public AgentSession, public ::testing::WithParamInterface<ApprovalCase> {};

TEST_P(Approvals, AnExecuteCommandWaitsForTheUser) {
  const auto& c = GetParam();
  auto settings = run_settings();
  settings.approval_timeout = 300ms;
  if (c.approved) settings.approval_timeout = 20s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({call_item("c9", "execute_command", {{"command", "echo hi > out.txt"}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("ok")})))})});
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  auto asked = app_->shell->wait_for_event("agent-permission-request", 20s);
  ASSERT_TRUE(asked);
  auto question = json::parse(asked->payload_json);
  EXPECT_EQ(question["requestId"], "perm-c9-0");
  EXPECT_EQ(question["toolName"], "execute_command");
  if (c.approved) {
    auto reply = invoke("agent_permission_response",
                        {{"response", {{"requestId", "perm-c9-0"}, {"approved", *c.approved}, {"remember", false}}}});
    EXPECT_TRUE(reply.ok) << reply.json;
  }
  auto answer = running.get();
  EXPECT_EQ(answer["finalContent"], "ok");
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  EXPECT_TRUE(bodies[1]["input"][0]["output"].get<std::string>().starts_with(c.output_start))
      << bodies[1]["input"][0]["output"];
  const auto results = events_named("agent-tool-result");
  ASSERT_EQ(results.size(), c.results);
  if (!results.empty()) {
    EXPECT_EQ(json::parse(results[0].payload_json)["outcome"], c.outcome);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, Approvals,
                         ::testing::Values(ApprovalCase{"granted", true, "", 1, "done"},
                                           ApprovalCase{"denied", false,
                                                        "User denied permission to execute execute_command.", 1,
                                                        "denied"},
                                           ApprovalCase{"timed_out", std::nullopt,
                                                        "Permission request timed out. Tool execution denied.", 0,
                                                        ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// In trust_session an approval covers the program the user saw: a later ls runs unasked, while a
// recursive removal asks again.
TEST_F(AgentSession, AnApprovedLsLeavesRmToAskAgain) {
  auto settings = run_settings();
  settings.approval_timeout = 20s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::trust_session);
  auto step = [](const char* id, const char* line) {
    return fakes::Reply::stream({completed_stream(
        completed_response(std::string("r") + id, json::array({call_item(id, "execute_command", {{"command", line}})})))});
  };
  fake_.on("POST", "/v1/responses",
           {step("c1", "ls"), step("c2", "rm -rf x"), step("c3", "ls -la"),
            fakes::Reply::stream({completed_stream(completed_response("r4", json::array({text_item("ok")})))})});
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  auto first = app_->shell->wait_for_event("agent-permission-request", 20s);
  ASSERT_TRUE(first);
  EXPECT_EQ(json::parse(first->payload_json)["requestId"], "perm-c1-0");
  app_->shell->clear_events();
  invoke("agent_permission_response", {{"response", {{"requestId", "perm-c1-0"}, {"approved", true}, {"remember", false}}}});
  auto second = app_->shell->wait_for_event("agent-permission-request", 20s);
  ASSERT_TRUE(second);
  const auto question = json::parse(second->payload_json);
  EXPECT_EQ(question["requestId"], "perm-c2-1");
  EXPECT_EQ(question["highRisk"], true);
  app_->shell->clear_events();
  invoke("agent_permission_response", {{"response", {{"requestId", "perm-c2-1"}, {"approved", false}, {"remember", false}}}});
  EXPECT_EQ(running.get()["finalContent"], "ok");
  EXPECT_TRUE(events_named("agent-permission-request").empty());  // the second ls ran unasked
  const auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 4U);
  EXPECT_TRUE(bodies[2]["input"][0]["output"].get<std::string>().starts_with("User denied"));
  EXPECT_FALSE(bodies[3]["input"][0]["output"].get<std::string>().starts_with("User denied"));
}

TEST_F(AgentSession, AStaleAnswerDoesNotDecideTheOpenQuestion) {
  auto settings = run_settings();
  settings.approval_timeout = 20s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(
                completed_response("r1", json::array({call_item("c1", "execute_command", {{"command", "ls"}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("ok")})))})});
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  ASSERT_TRUE(app_->shell->wait_for_event("agent-permission-request", 20s));
  invoke("agent_permission_response",
         {{"response", {{"requestId", "perm-old-3"}, {"approved", true}, {"remember", false}}}});
  invoke("agent_permission_response",
         {{"response", {{"requestId", "perm-c1-0"}, {"approved", false}, {"remember", false}}}});
  running.get();
  EXPECT_TRUE(sent_bodies()[1]["input"][0]["output"].get<std::string>().starts_with("User denied"));
}

TEST_F(AgentSession, PlanModeRefusesWhatWouldNeedApproval) {
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(
                completed_response("r1", json::array({call_item("c1", "execute_command", {{"command", "ls"}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("plan")})))})});
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  auto request = base_request();
  request["planMode"] = true;
  run_request(request);
  EXPECT_TRUE(events_named("agent-permission-request").empty());
  const std::string output = sent_bodies()[1]["input"][0]["output"];
  EXPECT_TRUE(output.starts_with("BLOCKED: PLAN MODE: This tool is blocked during planning.")) << output;
  EXPECT_NE(output.find("producing a plan.. This action is not allowed."), std::string::npos) << output;
}

TEST_F(AgentSession, RetriesWaitOnTheSharedAttemptCounter) {
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::json(503, R"({"error":{"message":"busy"}})"), fakes::Reply::json(429, "slow down"),
            fakes::Reply::stream({sse("response.output_text.delta", {{"delta", "partial"}})}),
            fakes::Reply::stream({completed_stream(completed_response("r", json::array({text_item("fine")})))})});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["finalContent"], "fine");
  EXPECT_EQ(pauses(), (std::vector<std::int64_t>{2, 10, 12}));
  auto deltas = events_named("agent-text-delta");
  EXPECT_EQ(json::parse(deltas[0].payload_json)["delta"], "\n\n*API error 503, retrying in 2s (attempt 1/5)...*\n");
  EXPECT_EQ(json::parse(deltas[1].payload_json)["delta"], "\n\n*API error 429, retrying in 10s (attempt 2/5)...*\n");
  EXPECT_EQ(json::parse(deltas[3].payload_json)["delta"],
            "\n\n*Stream disconnected, retrying in 12s (attempt 3/5)...*\n");
}

TEST_F(AgentSession, FailuresThatEndTheRun) {
  fake_.on("POST", "/v1/responses", fakes::Reply::json(400, R"({"error":{"message":"bad model"}})"));
  EXPECT_EQ(run_failure(base_request()), "xAI API error (400): bad model");

  // A refusal in plain text is the service's words, sent once; a web page says nothing, and the
  // status speaks for it.
  const auto sent = [&] { return fake_.requests_to("POST", "/v1/responses").size(); };
  auto before = sent();
  fake_.on("POST", "/v1/responses", fakes::Reply::text(422, "Unprocessable Content: tools[0].parameters: not an object"));
  EXPECT_EQ(run_failure(base_request()), "xAI API error (422): Unprocessable Content: tools[0].parameters: not an object");
  EXPECT_EQ(sent(), before + 1);
  before = sent();
  fake_.on("POST", "/v1/responses", fakes::Reply::text(403, "<html><body>Forbidden</body></html>", "text/html"));
  EXPECT_EQ(run_failure(base_request()), "xAI API error (403): 403 Forbidden");
  EXPECT_EQ(sent(), before + 1);
  EXPECT_TRUE(pauses().empty());

  fake_.on("POST", "/v1/responses", fakes::Reply::text(500, std::string(800, 'e')));
  EXPECT_EQ(run_failure(base_request()), "xAI API error (500): " + std::string(800, 'e'));
  // At most the loop's five sends.
  EXPECT_EQ(pauses(), (std::vector<std::int64_t>{2, 4, 8, 16}));

  fake_.on("POST", "/v1/responses", fakes::Reply::stream({sse("response.failed", {{"type", "response.failed"}})}));
  EXPECT_EQ(run_failure(base_request()), "Request was blocked by content moderation. Try rephrasing your message.");
  EXPECT_EQ(json::parse(events_named("agent-text-delta").back().payload_json)["delta"],
            "\n\n**Request blocked**: Request blocked by content moderation\n");
}

TEST_F(AgentSession, StepLimits) {
  fake_.on("POST", "/v1/responses",
           fakes::Reply::stream({completed_stream(
               completed_response("r", json::array({call_item("c", "list_directory", {{"path", "."}})})))}));
  auto request = base_request();
  request["maxSteps"] = 0;
  EXPECT_EQ(run_failure(request), "Agent loop exited unexpectedly");
  EXPECT_TRUE(fake_.requests().empty());

  request["maxSteps"] = 3;
  auto answer = run_request(request);
  EXPECT_EQ(answer["finalContent"], "Agent loop reached maximum iterations.");
  EXPECT_EQ(answer["totalToolCalls"], 3);
  EXPECT_EQ(sent_bodies().size(), 3U);
  handle_->background_writes().wait();
  auto rows_found = rows("SELECT summary, level FROM activity WHERE category = 'session_complete'");
  ASSERT_FALSE(rows_found.empty());
  EXPECT_EQ(rows_found.back()["level"], "warn");
  EXPECT_EQ(rows_found.back()["summary"], "Max iterations: 3 tools, $0.0000 [list_directory]");
}

TEST_F(AgentSession, StopMidStreamEndsTheRunBeforeTheNextTurn) {
  // The response completes only when the fake stops: the Stop always comes first.
  fake_.on("POST", "/v1/responses",
           fakes::Reply::stream({sse("response.output_text.delta", {{"delta", "working"}}),
                                 completed_stream(completed_response(
                                     "r", json::array({call_item("c", "list_directory", {{"path", "."}})})))})
               .pause_between(10min));
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  ASSERT_TRUE(app_->shell->wait_for_event("agent-text-delta", 20s));
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  auto answer = running.get();
  EXPECT_EQ(answer["finalContent"], "Agent stopped by user.");
  // The stream was ended at once, before its response completed.
  EXPECT_TRUE(answer["responseId"].is_null());
  EXPECT_EQ(events_named("agent-error").back().payload_json, "\"Agent stopped by user\"");
  EXPECT_EQ(sent_bodies().size(), 1U);
}

TEST_F(AgentSession, TheProviderRoadReportsThroughItsCallbacks) {
  providers::AgentLoopRequest seen;
  set_provider_loop([&](providers::AgentLoopRequest request, const providers::ProviderKeys& keys) {
    EXPECT_EQ(keys.anthropic_base_url, fake_.base_url());
    notify(request, &providers::AgentCallbacks::on_text, std::string("thinking"));
    notify(request, &providers::AgentCallbacks::on_tool_call,
           providers::ToolCall{"t1", "list_directory", {{"path", "."}}});
    auto output = request.tool_runner("list_directory", {{"path", "."}});
    EXPECT_TRUE(output);
    notify(request, &providers::AgentCallbacks::on_tool_result, std::string("t1"), std::string("listing"));
    notify(request, &providers::AgentCallbacks::on_usage, std::uint64_t{1}, std::uint64_t{1000}, std::uint64_t{500});
    seen = std::move(request);
    return providers::AgentLoopResult{"final words", {"https://a.example"}, 0.5, 1000, 500, 2};
  });
  auto request = base_request();
  request["model"] = "claude-sonnet-4";
  request["maxSteps"] = 500;
  auto answer = run_request(request);
  set_provider_loop({});
  EXPECT_EQ(answer, json::parse(R"({"messages":[],"finalContent":"final words","totalToolCalls":1,)"
                                R"("modelUsed":"claude-sonnet-4","responseId":null})"));
  EXPECT_EQ(seen.max_iterations, 100U);
  EXPECT_EQ(seen.max_tokens, 16384U);
  EXPECT_EQ(agent_event_names(),
            (std::vector<std::string>{"agent-stream-start", "agent-text-delta", "agent-tool-call", "agent-tool-result",
                                      "agent-usage", "agent-usage", "agent-step-complete", "agent-citations"}));
  EXPECT_EQ(
      events_named("agent-tool-result")[0].payload_json,
      R"({"toolCallId":"t1","name":"","arguments":"","result":"listing","status":"completed","serverSide":false,)"
      R"("outcome":"done"})");
  auto step = json::parse(events_named("agent-step-complete")[0].payload_json);
  EXPECT_EQ(step["finishReason"], "end_turn");
  EXPECT_EQ(step["cumulativeCost"], 0.5);
  EXPECT_EQ(events_named("agent-citations")[0].payload_json, R"({"citations":["https://a.example"]})");
}

// The run's count is that of the rows the page shows: a call the guard refused counts too.
TEST_F(AgentSession, TheProviderRoadCountsEveryCallTheModelMade) {
  set_provider_loop([&](providers::AgentLoopRequest request, const providers::ProviderKeys&) {
    EXPECT_TRUE(request.tool_runner("execute_command", {{"command", "echo $HOME"}}));
    EXPECT_TRUE(request.tool_runner("list_directory", {{"path", "."}}));
    return providers::AgentLoopResult{"done", {}, 0.0, 10, 5, 1};
  });
  auto request = base_request();
  request["model"] = "claude-sonnet-4";
  auto answer = run_request(request);
  set_provider_loop({});
  EXPECT_EQ(answer["totalToolCalls"], 2);
}

// A Stop while a call waits for approval withdraws the question; the row says the run was
// stopped rather than that nobody answered, and the call does not run.
TEST_F(AgentSession, AStopWhileACallWaitsForApprovalSaysSoInItsRow) {
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/v1/responses",
           fakes::Reply::stream({completed_stream(completed_response(
               "r1", json::array({call_item("c9", "execute_command", {{"command", "echo hi > out.txt"}})})))}));
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  ASSERT_TRUE(app_->shell->wait_for_event("agent-permission-request", 20s));
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  auto answer = running.get();
  EXPECT_EQ(answer["finalContent"], "Agent stopped by user.");
  const auto results = events_named("agent-tool-result");
  ASSERT_EQ(results.size(), 1U);
  const auto result = json::parse(results[0].payload_json);
  EXPECT_EQ(result["status"], "completed");
  EXPECT_EQ(result["result"], "Stopped by the user before the tool was approved. Tool execution denied.");
  EXPECT_EQ(result["outcome"], "stopped");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project_) / "out.txt"));
  EXPECT_EQ(sent_bodies().size(), 1U);
}

// A row's outcome is what the run made of the call: a file or a program's output that reads like
// a refusal, a denial or an error is the output of a call that was done, on either road.
struct RowCase {
  const char* id;
  const char* tool;
  json arguments;
  const char* outcome;
};

std::vector<RowCase> row_cases() {
  return {{"c1", "execute_command", {{"command", "cat"}, {"args", {"blocked.txt"}}}, "done"},
          {"c2", "execute_command", {{"command", "cat"}, {"args", {"denied.txt"}}}, "done"},
          {"c3", "execute_command", {{"command", "cat"}, {"args", {"error.txt"}}}, "done"},
          {"c4", "read_file", {{"path", "missing.txt"}}, "failed"},
          {"c5", "execute_command", {{"command", "cat /etc/shadow"}}, "refused"},
          {"c7", "execute_command", {{"command", "cat"}, {"args", {"sandbox.txt"}}}, "done"},
          {"c8", "no_such_tool", json::object(), "failed"},
          {"c9", "trading_no_such_tool", json::object(), "failed"},
          // An extension tool's failure is said in the extension runner's own words.
          {"c10", "ext_notes_missing", json::object(), "failed"}};
}

void write_row_files(const std::string& project) {
  std::ofstream(project + "/blocked.txt") << "BLOCKED: x\n";
  std::ofstream(project + "/denied.txt") << "Denied entries: 3\n";
  std::ofstream(project + "/error.txt") << "Error: in the log\n";
  std::ofstream(project + "/sandbox.txt") << "Sandbox exec error: in the log\n";
}

TEST_F(AgentSession, ARowsOutcomeIsTheRunsWordNotItsOutputs) {
  const auto outcomes_by_call = [] {
    std::map<std::string, std::string> found;
    for (const auto& event : events_named("agent-tool-result")) {
      const auto payload = json::parse(event.payload_json);
      found[payload["toolCallId"]] = payload.value("outcome", "");
    }
    return found;
  };
  app_->state->permission_channel->set_mode(state::PermissionMode::skip_all);
  write_row_files(project_);
  std::map<std::string, std::string> expected;
  json items = json::array();
  for (const auto& row : row_cases()) {
    items.push_back(call_item(row.id, row.tool, row.arguments));
    expected[row.id] = row.outcome;
  }
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response("r1", items))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("ok")})))})});
  run_request(base_request());
  EXPECT_EQ(outcomes_by_call(), expected);
  // A name under a family's prefix that is none of its tools is answered like any unknown name.
  for (const auto& event : events_named("agent-tool-result")) {
    const auto payload = json::parse(event.payload_json);
    if (payload["toolCallId"] == "c9") {
      EXPECT_EQ(payload["result"], "Unknown tool: trading_no_such_tool");
    }
  }

  app_->shell->clear_events();
  set_provider_loop([&](providers::AgentLoopRequest request, const providers::ProviderKeys&) {
    for (const auto& row : row_cases()) {
      notify(request, &providers::AgentCallbacks::on_tool_call, providers::ToolCall{row.id, row.tool, row.arguments});
      auto output = request.tool_runner(row.tool, row.arguments);
      notify(request, &providers::AgentCallbacks::on_tool_result, std::string(row.id),
             output ? *output : output.error());
    }
    // A call the loop could not hand to the runner (its input did not parse) failed.
    notify(request, &providers::AgentCallbacks::on_tool_call, providers::ToolCall{"c6", "read_file", json::object()});
    notify(request, &providers::AgentCallbacks::on_tool_result, std::string("c6"), std::string("Invalid input"));
    return providers::AgentLoopResult{"done", {}, 0.0, 10, 5, 1};
  });
  auto request = base_request();
  request["model"] = "claude-sonnet-4";
  run_request(request);
  set_provider_loop({});
  expected["c6"] = "failed";
  EXPECT_EQ(outcomes_by_call(), expected);
}

TEST_F(AgentSession, AProviderFailureEndsTheRunWithItsText) {
  set_provider_loop([](providers::AgentLoopRequest, const providers::ProviderKeys&) -> providers::AgentLoopOutcome {
    return std::unexpected(providers::ProviderError::auth("bad key"));
  });
  auto request = base_request();
  request["model"] = road_model(model_catalogue::Provider::openai);
  EXPECT_EQ(run_failure(request), "Auth error: bad key");
  EXPECT_TRUE(events_named("agent-usage").empty());

  // Turns paid for before a later one failed are booked all the same.
  set_provider_loop([](providers::AgentLoopRequest, const providers::ProviderKeys&) -> providers::AgentLoopOutcome {
    auto error = providers::ProviderError::network("dropped");
    error.spent = providers::SpentUsage{1200, 300, 0.01};
    return std::unexpected(error);
  });
  EXPECT_EQ(run_failure(request), "Network error: dropped");
  set_provider_loop({});
  ASSERT_TRUE(app_->shell->wait_for_event("usage-updated", 20s));
  auto booked = rows("SELECT input_tokens, output_tokens, model FROM usage");
  ASSERT_EQ(booked.size(), 1U);
  EXPECT_EQ(booked[0]["input_tokens"], 1200);
  EXPECT_EQ(booked[0]["output_tokens"], 300);
}

TEST_F(AgentSession, TheProviderRoadCarriesACutShortOrRefusedAnswer) {
  for (std::string reason : {"max_tokens", "refusal"}) {
    set_provider_loop([&](providers::AgentLoopRequest, const providers::ProviderKeys&) -> providers::AgentLoopOutcome {
      providers::AgentLoopResult result{"partial", {}, 0.1, 10, 5, 1};
      result.stop_reason = reason;
      return result;
    });
    auto request = base_request();
    request["model"] = "claude-sonnet-4";
    auto answer = run_request(request);
    set_provider_loop({});
    EXPECT_EQ(answer["stopReason"], reason);
    EXPECT_EQ(answer["finalContent"], "partial");
    EXPECT_EQ(json::parse(events_named("agent-step-complete").back().payload_json)["finishReason"], reason);
  }
}

// The real Anthropic loop against a loopback Messages stream: one tool turn, then the answer.
std::string anthropic_turn(const std::string& text, const std::string& tool) {
  std::vector<json> events{{{"type", "message_start"}, {"message", {{"id", "m"}, {"usage", {{"input_tokens", 100}}}}}}};
  int index = 0;
  if (!text.empty()) {
    events.push_back({{"type", "content_block_start"}, {"index", index}, {"content_block", {{"type", "text"}}}});
    events.push_back(
        {{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
    events.push_back({{"type", "content_block_stop"}, {"index", index++}});
  }
  if (!tool.empty()) {
    events.push_back({{"type", "content_block_start"},
                      {"index", index},
                      {"content_block", {{"type", "tool_use"}, {"id", "tu_1"}, {"name", tool}}}});
    events.push_back({{"type", "content_block_delta"},
                      {"index", index},
                      {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"path\":\".\"}"}}}});
    events.push_back({{"type", "content_block_stop"}, {"index", index++}});
  }
  events.push_back({{"type", "message_delta"},
                    {"delta", {{"stop_reason", tool.empty() ? "end_turn" : "tool_use"}}},
                    {"usage", {{"output_tokens", 20}}}});
  events.push_back({{"type", "message_stop"}});
  std::string body;
  for (const auto& event : events)
    body += "event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n";
  return body;
}

TEST_F(AgentSession, TheRealAnthropicLoopRunsTheRunsTools) {
  app_->state->anthropic_api_key->set("ak");
  fake_.on("POST", "/v1/messages",
           {fakes::Reply::stream({anthropic_turn("", "list_directory")}),
            fakes::Reply::stream({anthropic_turn("Listed.", "")})});
  auto request = base_request();
  request["model"] = road_model(model_catalogue::Provider::anthropic);
  auto answer = run_request(request);
  EXPECT_EQ(answer["finalContent"], "Listed.");
  EXPECT_EQ(answer["totalToolCalls"], 1);
  auto sent = fake_.requests_to("POST", "/v1/messages");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(json::parse(sent[0].body)["max_tokens"], 16384);
  auto result = json::parse(events_named("agent-tool-result")[0].payload_json);
  EXPECT_EQ(result["toolCallId"], "tu_1");
  EXPECT_EQ(events_named("agent-usage").size(), 3U);  // one per turn, then the run's own
}

// Google's own mid-stream failure, its error object as plain JSON after the first events, fails
// the run on the real Gemini loop (after its retries, as an error event does): the page gets the
// failure, with the key hidden, and never the partial text as an answer.
TEST_F(AgentSession, TheRealGeminiLoopFailsAStreamThatErrsMidway) {
  app_->state->gemini_api_key->set("gk-live-7788");
  const auto chunk = [](const std::string& text) {
    return "data: " + json{{"candidates", json::array({{{"content", {{"role", "model"}, {"parts", json::array({{{"text", text}}})}}}}})}}.dump() +
           "\r\n\r\n";
  };
  const std::string gemini_path = gemini_stream_path(road_model(model_catalogue::Provider::gemini));
  fake_.on("POST", gemini_path,
           fakes::Reply::stream({chunk("First "), chunk("Second "),
                                 R"({"error":{"code":503,"message":"Overloaded for gk-live-7788","status":"UNAVAILABLE"}})"
                                 "\n"}));
  auto request = base_request();
  request["model"] = road_model(model_catalogue::Provider::gemini);
  EXPECT_EQ(run_failure(request), "Network error: Gemini API failed after retries: Network error: Stream error: Overloaded for ***");
  app_->state->gemini_api_key->set(std::nullopt);
  EXPECT_EQ(fake_.requests_to("POST", gemini_path).size(), 3U);
  for (const auto& event : app_->shell->events()) {
    if (!event.name.starts_with("agent-")) continue;
    EXPECT_EQ(event.payload_json.find("First Second"), std::string::npos) << event.name << " " << event.payload_json;
    EXPECT_EQ(event.payload_json.find("gk-live-7788"), std::string::npos) << event.name;
  }
}

// A failed request on the Claude, GPT and Gemini roads, an overloaded service's or a refused key's
// alike: each road sends its request three times, and the page hears of each re-send as its wait
// begins, before the run fails with the road's summary of the last attempt, or with the refusal.
TEST_F(AgentSession, TheProviderRoadsSayEachResendOfAFailedRequest) {
  struct Road {
    std::string model;
    runtime::TextSlot state::AppState::*key;
    std::string path;
    fakes::Reply refusal;  // each service's own answer to a key it refuses
    std::string summary;   // the run's failure after a failure it may get over, before its status
    std::string label;     // the road's refusal text, before its status
  };
  const std::vector<Road> roads{
      {road_model(model_catalogue::Provider::anthropic), &state::AppState::anthropic_api_key, "/v1/messages",
       fakes::Reply::json(401, json{{"type", "error"},
                                    {"error", {{"type", "authentication_error"}, {"message", "invalid x-api-key"}}}}
                                    .dump()),
       "Network error: Anthropic API failed after retries: Anthropic API error ", "Anthropic API error "},
      {road_model(model_catalogue::Provider::openai), &state::AppState::openai_api_key, "/v1/responses",
       fakes::Reply::json(401, json{{"error",
                                      {{"message", "Incorrect API key provided: sk-live."},
                                       {"type", "invalid_request_error"},
                                       {"param", nullptr},
                                       {"code", "invalid_api_key"}}}}
                                    .dump()),
       "Network error: OpenAI API failed after retries: Network error: OpenAI API error ", "OpenAI API error "},
      {road_model(model_catalogue::Provider::gemini), &state::AppState::gemini_api_key,
       gemini_stream_path(road_model(model_catalogue::Provider::gemini)),
       fakes::Reply::json(403, json{{"error",
                                      {{"code", 403},
                                       {"message", "Method doesn't allow unregistered callers."},
                                       {"status", "PERMISSION_DENIED"}}}}
                                    .dump()),
       "Network error: Gemini API failed after retries: Network error: Gemini API error ", "Gemini API error "},
  };
  const std::vector<std::string> refused_said{"401 Unauthorized: invalid x-api-key",
                                              "401 Unauthorized: Incorrect API key provided: ***.",
                                              "403 Forbidden: Method doesn't allow unregistered callers."};
  for (std::size_t i = 0; i < roads.size(); ++i) {
    const auto& road = roads[i];
    // An overloaded service's failure is summed up after the last attempt; a refusal met every
    // time is the service's words.
    const std::vector<std::tuple<fakes::Reply, std::string, std::string>> failures{
        {fakes::Reply::json(503, R"({"error":{"message":"overloaded"}})"), "503 Service Unavailable: overloaded",
         road.summary},
        {road.refusal, refused_said[i], road.label},
    };
    for (const auto& [reply, said, shown] : failures) {
      SCOPED_TRACE(road.model + ", " + said);
      app_->shell->clear_events();
      const auto waited = pauses().size();
      const auto before = fake_.requests_to("POST", road.path).size();
      (app_->state.get()->*road.key)->set("sk-live");
      fake_.on("POST", road.path, reply);
      auto request = base_request();
      request["model"] = road.model;
      EXPECT_EQ(run_failure(request), shown + said);
      (app_->state.get()->*road.key)->set(std::nullopt);
      EXPECT_EQ(fake_.requests_to("POST", road.path).size(), before + 3);
      std::vector<std::string> retries;
      for (const auto& event : events_named("agent-retry")) retries.push_back(event.payload_json);
      EXPECT_EQ(retries, (std::vector<std::string>{R"({"attempt":2,"attempts":3,"waitMs":3000})",
                                                   R"({"attempt":3,"attempts":3,"waitMs":6000})"}));
      // The waits are the run's own, announced as they begin.
      const auto all = pauses();
      EXPECT_EQ(std::vector<std::int64_t>(all.begin() + static_cast<std::ptrdiff_t>(waited), all.end()),
                (std::vector<std::int64_t>{3, 6}));
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
