// The local run of a service mission: the worker's tools and run against a chat-completions fake
// on a real git repository, the orchestrator over scripted workers, and mission_execute in both
// routes (managed against a fake of the maker's mission endpoints).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "app/tool_table.h"
#include "tools/executor.h"
#include "commands/area_shell.h"
#include "commands/chat/chat_settings.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_execute.h"
#include "commands/missions/mission_orchestrator.h"
#include "commands/missions/mission_worker.h"
#include "commands/missions/missions_command_table.h"
#include "commands/missions/sandbox_store.h"
#include "commands/service_shell_fixture.h"
#include "process/confinement.h"
#include "records/records.h"
#include "model_catalogue/catalogue.h"
#include "support/fake_home.h"
#include "support/git_sandbox.h"
#include "tx_git/checkpoint.h"

namespace kestrune::testing {

inline AccountShell make_mission_execute_shell(std::function<void(shell::AppHandle&)> extra) {
  return make_area_shell({commands::missions::kCommands}, std::move(extra));
}

namespace {

namespace fs = std::filesystem;
namespace missions = commands::missions;
using nlohmann::json;
using fakes::Reply;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<json> log_lines(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// A chat-completions answer: the text, and tool calls of (name, arguments).
Reply completion(std::string text, std::vector<std::pair<std::string, json>> calls = {}) {
  json message = {{"role", "assistant"}, {"content", text}};
  if (!calls.empty()) {
    json tool_calls = json::array();
    for (std::size_t i = 0; i < calls.size(); ++i)
      tool_calls.push_back({{"id", "call_" + std::to_string(i)}, {"type", "function"},
                            {"function", {{"name", calls[i].first}, {"arguments", calls[i].second.dump()}}}});
    message["tool_calls"] = tool_calls;
  }
  return Reply::json(200, json{{"id", "c"}, {"object", "chat.completion"}, {"model", "grok-4-1-fast-reasoning"},
                               {"choices", {{{"index", 0}, {"message", message},
                                             {"finish_reason", calls.empty() ? "stop" : "tool_calls"}}}},
                               {"usage", {{"prompt_tokens", 1000}, {"completion_tokens", 500}, {"total_tokens", 1500}}}}
                              .dump());
}

// An Anthropic Messages answer with one tool use, or the final text.
Reply message(std::string text, std::optional<std::pair<std::string, json>> use = std::nullopt) {
  json content = json::array();
  if (!text.empty()) content.push_back({{"type", "text"}, {"text", text}});
  if (use) content.push_back({{"type", "tool_use"}, {"id", "tu_1"}, {"name", use->first}, {"input", use->second}});
  return Reply::json(200, json{{"id", "msg"}, {"type", "message"}, {"role", "assistant"}, {"content", content},
                               {"stop_reason", use ? "tool_use" : "end_turn"},
                               {"usage", {{"input_tokens", 100}, {"output_tokens", 10}}}}
                              .dump());
}

missions::RemoteMissionTask task(std::string id, std::vector<std::string> deps = {}) {
  missions::RemoteMissionTask t;
  t.id = id;
  t.title = "T" + id;
  t.instructions = "do " + id;
  t.depends_on = std::move(deps);
  t.status = "pending";
  return t;
}

class MissionExecuteTest : public ServiceShellTest<&make_mission_execute_shell> {
 protected:
  static void SetUpTestSuite() {
    ServiceShellTest::SetUpTestSuite();
    app::install_tool_table();
  }
  void SetUp() override {
    ServiceShellTest::SetUp();
    app_->state->xai_api_key->set("xai-key");
    app_->state->anthropic_api_key->set("anthropic-key");
    app_->shell->clear_events();
    commands::chat::ChatSettings settings;  // the workers' models at the fake
    settings.xai_base_url = fake_.base_url() + "/v1";
    settings.anthropic_base_url = fake_.base_url();
    commands::chat::set_chat_settings(settings);
  }
  void TearDown() override {
    ServiceShellTest::TearDown();
    commands::chat::set_chat_settings({});
  }

  fs::path repo() {
    if (repo_.empty()) repo_ = git_.repo("proj");
    return repo_;
  }
  // A local mission of `tasks` saved in `sandbox` with `status`; its id.
  std::string save(const fs::path& sandbox, std::vector<missions::RemoteMissionTask> tasks,
                   std::string status = "executing", std::uint64_t parallel = 1, std::string id = "m-0123456789") {
    missions::RemoteMission m;
    m.id = id;
    m.title = "Mission";
    m.goal = "goal";
    m.status = std::move(status);
    m.tasks = std::move(tasks);
    missions::assign_task_levels(m.tasks);
    m.sandbox_path = sandbox.string();
    m.model = "grok-4-1-fast-reasoning";
    m.max_parallel = parallel;
    m.created_at = m.updated_at = "2024-01-01T00:00:00Z";
    fs::create_directories(sandbox / ".plan/notes");
    fs::create_directories(sandbox / ".logs");
    EXPECT_TRUE(missions::save_sandbox_mission(m));
    return id;
  }
  missions::RemoteMission stored(const fs::path& sandbox, const std::string& id = "m-0123456789") {
    auto m = missions::load_sandbox_mission(sandbox.string(), id);
    EXPECT_TRUE(m) << m.error();
    return m ? *m : missions::RemoteMission{};
  }
  std::vector<json> mission_events() const {
    std::vector<json> out;
    for (const auto& e : app_->shell->events())
      if (e.name == "mission-event") out.push_back(json::parse(e.payload_json));
    return out;
  }
  std::vector<std::string> event_types(const std::string& skip = "task_activity") const {
    std::vector<std::string> out;
    for (const auto& e : mission_events())
      if (e["eventType"] != skip && e["eventType"] != "worker_text") {
        out.push_back(e["eventType"].get<std::string>() + (e["taskId"].is_string() ? ":" + e["taskId"].get<std::string>() : ""));
      }
    return out;
  }
  static std::string failure_of(std::string_view command, json args) {
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    auto parsed = json::parse(reply.json);
    return parsed.is_string() ? parsed.get<std::string>() : reply.json;
  }
  missions::WorkerToolContext tools_in(const fs::path& sandbox, std::string task = "t1") {
    missions::WorkerToolContext context;
    context.sandbox_path = sandbox.string();
    context.task_id = std::move(task);
    context.session_id = "s1";
    context.api_key = "xai-key";
    return context;
  }
  // The orchestrator over `worker`, on this thread.
  void orchestrate(const fs::path& sandbox, missions::MissionWorkerRunner worker, std::optional<double> total = {},
                   const std::string& id = "m-0123456789") {
    missions::OrchestratorInputs in;
    in.mission_id = id;
    in.sandbox_path = sandbox.string();
    in.provider = "xai";
    in.max_total_cost = total;
    in.app = app_->shell->app_ptr();
    in.worker = std::move(worker);
    missions::run_mission_orchestrator(std::move(in));
  }

  GitSandbox git_;
  fs::path repo_;
  TempFolder dir_;
};

// A worker that finishes at once with `cost` and "done {id}", failing the tasks in `failing`.
missions::MissionWorkerRunner instant(double cost = 0.5, std::set<std::string> failing = {}) {
  return [cost, failing](missions::MissionWorkerInput in) {
    missions::WorkerRun run{in.task.id, in.task_index, {}};
    run.outcome.cost = cost;
    if (failing.contains(in.task.id)) {
      run.outcome.error = "broke";
    } else {
      run.outcome.summary = "done " + in.task.id;
    }
    return run;
  };
}

TEST_F(MissionExecuteTest, WorkerToolsLogRecordAndCommit) {
  const fs::path sandbox = repo();
  fs::create_directories(sandbox / ".plan/notes");
  fs::create_directories(sandbox / ".logs");
  auto context = tools_in(sandbox.string() + "//");
  EXPECT_EQ(missions::execute_mission_worker_tool(context, "execute_code", {{"code", "1"}}),
            "Error: Tool 'execute_code' is not available to mission workers");
  EXPECT_FALSE(fs::exists(sandbox / ".logs/worker-t1.jsonl"));

  const auto wrote = missions::execute_mission_worker_tool(context, "write_file", {{"path", "./src/a.txt"}, {"content", "A\n"}});
  EXPECT_EQ(read(sandbox / "src/a.txt"), "A\n") << wrote;
  missions::execute_mission_worker_tool(context, "write_file", {{"path", "./src/a.txt"}, {"content", "B\n"}});
  missions::execute_mission_worker_tool(context, "edit_file",
                                        {{"path", 3}, {"file_path", (sandbox / "src/a.txt").string()}, {"search", "B"}, {"replace", "C"}});
  missions::execute_mission_worker_tool(context, "edit_file", {{"path", ""}, {"file_path", "x"}, {"search", "a"}, {"replace", "b"}});
  missions::execute_mission_worker_tool(context, "write_file", json::array({"not", "an object"}));
  EXPECT_EQ(read(sandbox / "src/a.txt"), "C\n");
  {
    std::lock_guard guard(context.cells->artifacts_lock);
    EXPECT_EQ(context.cells->artifacts,
              (std::vector<std::string>{sandbox.string() + "//./src/a.txt", (sandbox / "src/a.txt").string()}));
  }
  // 39 bytes, then a character across the 40th.
  missions::execute_mission_worker_tool(context, "execute_command", {{"command", "echo 1234567890123456789012345678901234\xc3\xa9 x"}});
  EXPECT_EQ(missions::execute_mission_worker_tool(context, "write_note", json::object()), "Note written");
  EXPECT_EQ(read(sandbox / ".plan/notes/worker-t1.md"), "");

  // A checkpoint per write and command, in the agent's name, with the tool and its detail.
  const auto subjects = git_.git(sandbox, {"log", "--format=%an|%s", "-6"});
  EXPECT_EQ(git_.git(sandbox, {"log", "--format=%s", "-1", "--skip=6"}), "first\n");
  // The logs change with every call, and a checkpoint stages every change.
  const std::string agent = std::string(tx_git::kAgentUserName) + "|tx-agent: ";
  EXPECT_EQ(subjects, agent + "execute_command — echo 1234567890123456789012345678901234\n" + agent +
                          "write_file — write file\n" + agent + "edit_file — edit x\n" + agent + "edit_file — edit " +
                          (sandbox / "src/a.txt").string() + "\n" + agent + "write_file — write ./src/a.txt\n" + agent +
                          "write_file — write ./src/a.txt\n");

  const auto lines = log_lines(sandbox / ".logs/worker-t1.jsonl");
  ASSERT_EQ(lines.size(), 13U);  // six calls with their results, the note without one
  EXPECT_EQ(lines[0]["turn"], 1);
  EXPECT_EQ(lines[0]["entryType"], "tool_call");
  EXPECT_EQ(lines[0]["sessionId"], "s1");
  EXPECT_EQ(lines[1]["turn"], 1);
  EXPECT_EQ(lines[1]["entryType"], "tool_result");
  EXPECT_FALSE(lines[0].contains("toolResult"));
  EXPECT_EQ(lines.back()["toolName"], "write_note");
  EXPECT_EQ(lines.back()["turn"], 7);

  // What goes back to the model is capped.
  std::ofstream(sandbox / "big.txt") << std::string(150000, 'b');
  const auto big = missions::execute_mission_worker_tool(context, "read_file", {{"path", "big.txt"}, {"full", true}});
  EXPECT_LT(big.size(), 103000U);
  EXPECT_NE(big.find("... [truncated — output was "), std::string::npos) << big.substr(big.size() - 300);

  fs::remove_all(sandbox / ".plan/notes");
  EXPECT_EQ(missions::execute_mission_worker_tool(context, "write_note", {{"content", "n"}}),
            "Failed to write note: No such file or directory");
}

// A worker's write while the project is in the middle of a merge: no checkpoint concludes the
// merge with its conflict markers, and the worker's log says why.
TEST_F(MissionExecuteTest, AWorkerWriteInTheMiddleOfAMergeLeavesTheMergeAndSaysWhy) {
  const fs::path sandbox = repo();
  fs::create_directories(sandbox / ".logs");
  git_.git(sandbox, {"checkout", "-q", "-b", "other"});
  git_.commit(sandbox, "README.md", "theirs\n", "theirs");
  git_.git(sandbox, {"checkout", "-q", "-"});
  git_.commit(sandbox, "README.md", "ours\n", "ours");
  process::RunOptions options;
  options.working_dir = sandbox.string();
  const std::vector<std::string> merge = {"merge", "-q", "other"};
  const auto merged = process::run("git", merge, options);
  ASSERT_TRUE(merged && !merged->succeeded()) << "git stopped on the conflict";
  const std::string head = git_.git(sandbox, {"rev-parse", "HEAD"});
  auto context = tools_in(sandbox.string());
  missions::execute_mission_worker_tool(context, "write_file", {{"path", "notes.txt"}, {"content", "N\n"}});
  EXPECT_EQ(read(sandbox / "notes.txt"), "N\n");
  EXPECT_EQ(git_.git(sandbox, {"rev-parse", "HEAD"}), head);
  EXPECT_NE(git_.git(sandbox, {"ls-files", "-u"}), "");
  EXPECT_TRUE(fs::exists(sandbox / ".git" / "MERGE_HEAD"));
  const auto lines = log_lines(sandbox / ".logs/worker-t1.jsonl");
  ASSERT_EQ(lines.size(), 3U);  // the call, its result, and why no checkpoint was made
  EXPECT_EQ(lines[2]["entryType"], "error");
  EXPECT_EQ(lines[2]["toolName"], "write_file");
  EXPECT_EQ(lines[2]["toolResult"],
            "No checkpoint was made: git is in the middle of something: a merge is in progress (MERGE_HEAD); "
            "unmerged paths: README.md. Finish or abort it first.");
  git_.git(sandbox, {"merge", "--abort"});
}

TEST_F(MissionExecuteTest, WorkerToolDefinitionsAndPrompt) {
  std::vector<std::string> names;
  for (const auto& tool : missions::mission_worker_tool_definitions("xai")) names.push_back(tool["function"]["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"read_file", "list_directory", "search_code", "write_file", "edit_file",
                                             "execute_command", "write_note"}));
  const auto anthropic = missions::mission_worker_tool_definitions("anthropic");
  EXPECT_EQ(anthropic[5]["input_schema"]["properties"]["args"], json({{"type", "array"}, {"items", {{"type", "string"}}}}));
  EXPECT_EQ(anthropic[5]["input_schema"]["required"], json({"command"}));

  const fs::path sandbox = dir_.path() / "s";
  fs::create_directories(sandbox / ".plan/notes");
  std::ofstream(sandbox / ".plan/context.md") << "# Shared Context\n\n";
  auto t = task("c", {"b", "missing", "a", "blank"});
  std::ofstream(sandbox / ".plan/notes/worker-a.md") << "note a";
  std::ofstream(sandbox / ".plan/notes/worker-b.md") << "note b";
  std::ofstream(sandbox / ".plan/notes/worker-blank.md") << " \n";
  const auto prompt = missions::mission_worker_system_prompt(t, "", sandbox.string() + "/");
  EXPECT_NE(prompt.find("## Task: Tc\n\n## Instructions\ndo c\n\n## Shared Context\n# Shared Context\n\n\n\n"
                        "## Notes from Other Workers\n### Notes from task b:\nnote b\n\n### Notes from task a:\nnote a\n\n\n\n"
                        "Project directory: " + sandbox.string() + "//workspace\n"),
            std::string::npos)
      << prompt;
  EXPECT_EQ(prompt.find("Context from completed dependencies"), std::string::npos);
  EXPECT_NE(missions::mission_worker_system_prompt(t, "### Ta (a)\ns\n\n", sandbox.string())
                .find("## Context from completed dependencies\n### Ta (a)\ns\n\n\n\nProject directory:"),
            std::string::npos);
  fs::remove(sandbox / ".plan/context.md");
  EXPECT_EQ(missions::mission_worker_system_prompt(task("x"), "", sandbox.string()).find("Shared Context"), std::string::npos);
}

TEST_F(MissionExecuteTest, AWorkerLogRemovedDuringItsRunIsMadeAgainWithTheLaterLines) {
  const fs::path sandbox = dir_.path() / "removed";
  fs::create_directories(sandbox / ".logs");
  const fs::path log = sandbox / ".logs/worker-t.jsonl";
  missions::WorkerToolContext context;
  context.sandbox_path = sandbox.string();
  context.task_id = "t";
  context.cells->held_log = "{\"step\":1}\n";
  missions::flush_worker_log(context);
  ASSERT_EQ(log_lines(log).size(), 1U);
  // The worker's own command removes its log; the next step's lines go to a new file at the path.
  fs::remove(log);
  context.cells->held_log = "{\"step\":2}\n";
  missions::flush_worker_log(context);
  const auto lines = log_lines(log);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0]["step"], 2);
}

// A task saved with a model xAI has since retired is run on the replacement xAI names: it is
// what the request carries and what the worker's log says it started with.
TEST_F(MissionExecuteTest, AWorkerSendsTheReplacementOfARetiredModel) {
  const fs::path sandbox = dir_.path() / "w";
  fs::create_directories(sandbox / ".logs");
  const std::string replacement = model_catalogue::current_id(model_catalogue::Provider::xai, "grok-3");
  ASSERT_NE(replacement, "grok-3");
  fake_.on("POST", "/v1/chat/completions", completion("Finished."));
  missions::MissionWorkerInput in;
  in.task = task("t");
  in.task.model = "grok-3";
  in.sandbox_path = sandbox.string();
  in.provider = "xai";
  in.mission_id = "m";
  in.api_key = "xai-key";
  in.xai_base_url = fake_.base_url();
  in.app = app_->shell->app_ptr();
  auto run = missions::run_mission_worker(in);
  EXPECT_EQ(run.outcome.summary, "Finished.");
  EXPECT_EQ(json::parse(fake_.requests_to("POST", "/v1/chat/completions")[0].body)["model"], replacement);
  EXPECT_EQ(log_lines(sandbox / ".logs/worker-t.jsonl").front()["model"], replacement);
}

TEST_F(MissionExecuteTest, WorkerRunOutcomes) {
  const fs::path sandbox = dir_.path() / "w";
  fs::create_directories(sandbox / ".logs");
  missions::MissionWorkerInput in;
  in.task = task("t");
  in.task.model = "task-model";
  in.task_index = 3;
  in.sandbox_path = sandbox.string();
  in.provider = "openai";
  in.mission_id = "m";
  in.default_model = "mission-model";
  in.app = app_->shell->app_ptr();
  auto run = missions::run_mission_worker(in);
  EXPECT_EQ(run.task_id, "t");
  EXPECT_EQ(run.task_index, 3U);
  EXPECT_EQ(run.outcome.error, "Unsupported provider: openai");
  EXPECT_EQ(run.outcome.cost, 0.0);
  auto lines = log_lines(sandbox / ".logs/worker-t.jsonl");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], json({{"ts", lines[0]["ts"]}, {"sessionId", "t"}, {"turn", 0}, {"entryType", "session_start"},
                            {"finalMessage", "Task: Tt"}, {"model", "task-model"}}));

  // A finished run over its cost limit keeps its summary, artifacts and cost.
  fake_.on("POST", "/v1/chat/completions",
           {completion(std::string(300, 'w'), {{"write_file", {{"path", "f.txt"}, {"content", "x"}}}}), completion("Finished.")});
  in.provider = "xai";
  in.task.model.reset();
  in.task.worker_session_id = "sess";
  in.api_key = "xai-key";
  in.xai_base_url = fake_.base_url();
  in.max_task_cost = 0.0;
  run = missions::run_mission_worker(in);
  EXPECT_EQ(run.outcome.summary, "Finished.");
  EXPECT_EQ(run.outcome.artifacts, (std::vector<std::string>{(sandbox / "f.txt").string()}));
  ASSERT_GT(run.outcome.cost, 0.0);
  char expected[80];
  std::snprintf(expected, sizeof expected, "Task cost $%.4f exceeded max_task_cost $0.0000", run.outcome.cost);
  EXPECT_EQ(run.outcome.error, expected);
  const auto sent = json::parse(fake_.requests_to("POST", "/v1/chat/completions")[0].body);
  EXPECT_EQ(sent["model"], "mission-model");
  EXPECT_EQ(sent["max_tokens"], 64000);
  EXPECT_EQ(sent["messages"][1]["content"], "Execute your assigned task: \"Tt\"\n\nInstructions:\ndo t");
  EXPECT_EQ(log_lines(sandbox / ".logs/worker-t.jsonl").back()["sessionId"], "sess");
  std::vector<json> data;
  for (const auto& e : mission_events()) {
    EXPECT_EQ(e["taskId"], "t");
    data.push_back(e["data"]);
  }
  ASSERT_EQ(data.size(), 4U);
  EXPECT_EQ(data[0], json({{"text", std::string(200, 'w')}}));
  EXPECT_EQ(data[1], json({{"type", "tool_call"}, {"tool", "write_file"}, {"summary", "writing f.txt"},
                           {"details", {{"path", "f.txt"}, {"content", "x"}}}}));
  EXPECT_EQ(data[2]["type"], "tool_result");
  EXPECT_EQ(data[3], json({{"text", "Finished."}}));

  // Started while the save marking it running was flushed, and that flush failed: its tools do
  // not run, it tells nothing and asks the model nothing more.
  fake_.on("POST", "/v1/chat/completions",
           {completion("thinking", {{"write_file", {{"path", "g.txt"}, {"content", "x"}}}}), completion("Gave up.")});
  app_->shell->clear_events();
  std::promise<bool> told;
  told.set_value(false);
  in.started = told.get_future().share();
  in.max_task_cost.reset();
  const auto asked = fake_.requests_to("POST", "/v1/chat/completions").size();
  run = missions::run_mission_worker(in);
  EXPECT_EQ(run.outcome.error, "Stopped");
  EXPECT_FALSE(fs::exists(sandbox / "g.txt"));
  EXPECT_TRUE(run.outcome.artifacts.empty());
  EXPECT_TRUE(mission_events().empty());
  EXPECT_EQ(fake_.requests_to("POST", "/v1/chat/completions").size(), asked + 1);
}

// The tools are written once a process for every worker; each request is still byte for byte
// the whole body as one value dumps it, for the first worker and the ones after it.
TEST_F(MissionExecuteTest, AWorkersRequestIsTheWholeBodyDumped) {
  const fs::path sandbox = dir_.path() / "bodies";
  fs::create_directories(sandbox / ".logs");
  fs::create_directories(sandbox / ".plan/notes");
  std::ofstream(sandbox / ".plan/context.md") << "Shared \"quoted\" context \xc3\xa9\n";
  struct Case {
    const char* provider;
    const char* path;
    Reply answer;
  };
  const std::vector<Case> cases = {{"xai", "/v1/chat/completions", completion("done")},
                                   {"anthropic", "/v1/messages", message("done")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    for (int run = 0; run < 2; ++run) {
      fake_.on("POST", c.path, {c.answer});
      missions::MissionWorkerInput in;
      in.task = task("t" + std::to_string(run), {"t0"});
      in.task.instructions = "Write \"it\"\n\ttabbed";
      in.sandbox_path = sandbox.string();
      in.dependency_context = "### T t0 (t0)\ndone\n\n";
      in.provider = c.provider;
      in.api_key = "key";
      in.xai_base_url = fake_.base_url();
      in.anthropic_base_url = fake_.base_url();
      in.mission_id = "m";
      in.default_model = "model-x";
      const auto asked = fake_.requests_to("POST", c.path).size();
      const auto ran = missions::run_mission_worker(in);
      ASSERT_FALSE(ran.outcome.error) << *ran.outcome.error;
      const auto sent = fake_.requests_to("POST", c.path);
      ASSERT_EQ(sent.size(), asked + 1);
      const std::string prompt = missions::mission_worker_system_prompt(in.task, in.dependency_context, in.sandbox_path);
      const std::string user = "Execute your assigned task: \"" + in.task.title + "\"\n\nInstructions:\n" + in.task.instructions;
      json whole = {{"model", "model-x"}, {"max_tokens", 64000}, {"tools", missions::mission_worker_tool_definitions(c.provider)}};
      if (std::string(c.provider) == "xai") {
        whole["messages"] = {{{"role", "system"}, {"content", prompt}}, {{"role", "user"}, {"content", user}}};
        whole["stream"] = false;
      } else {
        whole["messages"] = {{{"role", "user"}, {"content", user}}};
        whole["system"] = prompt;
      }
      EXPECT_EQ(sent.back().body, whole.dump());
    }
  }
}

TEST_F(MissionExecuteTest, OrchestratorTables) {
  struct Case {
    const char* name;
    std::vector<missions::RemoteMissionTask> tasks;
    std::uint64_t parallel;
    std::set<std::string> failing;
    std::optional<double> total_limit;
    std::string status;
    std::vector<std::string> statuses;
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> last_events;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"no tasks", {}, 1, {}, {}, "completed", {}, {}, {"mission_completed"}, {}},
      {"five ready, two at a time",
       {task("a"), task("b"), task("c"), task("d"), task("e")}, 2, {}, {}, "completed",
       {"completed", "completed", "completed", "completed", "completed"}, {{"a", "b"}, {"c", "d"}, {"e"}},
       {"task_started:e", "task_completed:e", "progress", "mission_completed"}, {}},
      {"a stored 0 runs one at a time", {task("a"), task("b")}, 0, {}, {}, "completed",
       {"completed", "completed"}, {{"a"}, {"b"}}, {"mission_completed"}, {}},
      {"dependants of a failed task skipped",
       {task("a"), task("b", {"a"}), task("c", {"b"}), task("d")}, 4, {"a"}, {}, "failed",
       {"failed", "skipped", "skipped", "completed"}, {{"a", "d"}},
       {"task_failed:a", "task_completed:d", "progress", "mission_failed"}, {}},
      {"an unknown dependency never gets ready", {task("a"), task("b", {"ghost"})}, 1, {}, {}, "failed",
       {"completed", "pending"}, {{"a"}}, {"task_completed:a", "progress"},
       "No tasks ready and not all completed — possible circular dependency"},
      {"a cost equal to the limit goes on", {task("a"), task("b", {"a"})}, 1, {}, 1.0, "completed",
       {"completed", "completed"}, {{"a"}, {"b"}}, {"mission_completed"}, {}},
      {"a cost over the limit fails the mission", {task("a"), task("b", {"a"}), task("c", {"b"})}, 1, {}, 0.9,
       "failed", {"completed", "completed", "pending"}, {{"a"}, {"b"}}, {"progress", "mission_failed"},
       "Mission cost $1.0000 exceeded max_total_cost $0.9000"},
  };
  for (const auto& c : cases) {
    app_->shell->clear_events();
    const fs::path sandbox = dir_.path() / c.name;
    save(sandbox, c.tasks, "executing", c.parallel);
    orchestrate(sandbox, instant(0.5, c.failing), c.total_limit);
    auto m = stored(sandbox);
    EXPECT_EQ(m.status, c.status) << c.name;
    // The ended run's saves are in the copy itself, none left in its journal.
    const auto copy = missions::mission_file_path(sandbox.string(), "m-0123456789");
    EXPECT_FALSE(fs::exists(copy + ".journal")) << c.name;
    EXPECT_EQ(json::parse(read(copy))["status"], c.status) << c.name;
    std::vector<std::string> statuses;
    for (const auto& t : m.tasks) statuses.push_back(t.status);
    EXPECT_EQ(statuses, c.statuses) << c.name;
    EXPECT_EQ(m.error, c.error) << c.name;
    // The batches as the task_started events grouped them.
    std::vector<std::vector<std::string>> started;
    bool in_batch = false;
    for (const auto& type : event_types()) {
      if (type.starts_with("task_started:")) {
        if (!in_batch) started.push_back({});
        started.back().push_back(type.substr(13));
        in_batch = true;
      } else {
        in_batch = false;
      }
    }
    EXPECT_EQ(started, c.batches) << c.name;
    auto types = event_types();
    std::vector<std::string> tail(types.end() - std::min(types.size(), c.last_events.size()), types.end());
    EXPECT_EQ(tail, c.last_events) << c.name;
    for (const auto& t : m.tasks) {
      if (t.status == "skipped") {
        EXPECT_EQ(t.error, "Dependency failed") << c.name;
      }
      if (t.status == "failed") {
        EXPECT_EQ(t.error, "broke");
        EXPECT_FALSE(t.result_summary) << c.name;  // an error with an empty summary leaves none
      }
    }
  }
  // The last event of a mission failed by its cost limit carries the reason.
  const auto events = mission_events();
  EXPECT_EQ(events.back()["data"], json({{"error", "Mission cost $1.0000 exceeded max_total_cost $0.9000"}, {"totalCost", 1.0}}));
}

TEST_F(MissionExecuteTest, OutcomesLandByIdWhateverHappensMeanwhile) {
  using Change = std::function<void(missions::RemoteMission&)>;
  struct Case {
    const char* name;
    Change during;  // made to the copy while the first batch runs
    std::string status;
    std::vector<std::pair<std::string, std::string>> tasks;  // id and status, in the copy's order
    double total;
  };
  const std::vector<Case> cases = {
      {"paused", [](auto& m) { m.status = "paused"; }, "paused", {{"a", "completed"}, {"b", "completed"}, {"c", "pending"}}, 1.0},
      {"cancelled", [](auto& m) {
         m.status = "cancelled";
         for (auto& t : m.tasks) t.status = t.status == "running" ? "failed" : "skipped";
       }, "cancelled", {{"a", "completed"}, {"b", "completed"}, {"c", "skipped"}}, 1.0},
      {"reordered", [](auto& m) { std::reverse(m.tasks.begin(), m.tasks.end()); }, "completed",
       {{"c", "completed"}, {"b", "completed"}, {"a", "completed"}}, 1.5},
      // Its outcome and cost go with it; its dependant can no longer become ready.
      {"a running task removed", [](auto& m) { m.tasks.erase(m.tasks.begin()); }, "failed",
       {{"b", "completed"}, {"c", "pending"}}, 0.5},
  };
  for (const auto& c : cases) {
    app_->shell->clear_events();
    const fs::path sandbox = dir_.path() / c.name;
    save(sandbox, {task("a"), task("b"), task("c", {"a"})}, "executing", 2);
    std::atomic<bool> changed{false};
    auto worker = [&, inner = instant()](missions::MissionWorkerInput in) {
      auto run = inner(std::move(in));
      if (run.task_id == "b" && !changed.exchange(true)) {
        EXPECT_TRUE(missions::update_sandbox_mission(sandbox.string(), "m-0123456789",
                                                     [&](auto& m) -> std::expected<void, std::string> {
                                                       c.during(m);
                                                       return {};
                                                     }));
      }
      return run;
    };
    orchestrate(sandbox, worker);
    const auto m = stored(sandbox);
    EXPECT_EQ(m.status, c.status) << c.name;
    std::vector<std::pair<std::string, std::string>> tasks;
    for (const auto& t : m.tasks) tasks.push_back({t.id, t.status});
    EXPECT_EQ(tasks, c.tasks) << c.name;
    EXPECT_DOUBLE_EQ(m.total_cost, c.total) << c.name;
    const auto types = event_types();
    EXPECT_NE(std::find(types.begin(), types.end(), "progress"), types.end()) << c.name;
    if (c.status != "completed") {
      EXPECT_EQ(types.back(), "progress") << c.name;
    }
  }
}

TEST_F(MissionExecuteTest, AFailedReloadStillLandsAndAFailedSaveStops) {
  // The copy disappears while the batch runs: the outcomes land on the copy the batch started from.
  const fs::path sandbox = dir_.path() / "lost";
  save(sandbox, {task("a"), task("b", {"a"})});
  auto vanish = [&, inner = instant()](missions::MissionWorkerInput in) {
    if (in.task.id == "a") fs::remove(missions::mission_file_path(sandbox.string(), "m-0123456789"));
    return inner(std::move(in));
  };
  orchestrate(sandbox, vanish);
  auto m = stored(sandbox);
  EXPECT_EQ(m.status, "completed");
  EXPECT_EQ(m.tasks[0].result_summary, "done a");
  EXPECT_EQ(m.tasks[1].status, "completed");

  // A copy that cannot be written ends the run instead of starting the same work again.
  const fs::path stuck = dir_.path() / "stuck";
  save(stuck, {task("a"), task("b")});
  std::atomic<int> calls{0};
  struct rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
  orchestrate(stuck, [&, inner = instant()](missions::MissionWorkerInput in) {
    ++calls;
    // Regular files may no longer grow past a few bytes: the next save fails even for root.
    struct rlimit tiny = before;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    return inner(std::move(in));
  });
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, ignored);
  EXPECT_EQ(calls, 1);
  m = stored(stuck);
  EXPECT_EQ(m.status, "executing");
  EXPECT_EQ(m.tasks[0].status, "running");

  // A worker that throws still ends its task; a task left running by an earlier run fails once
  // the mission can go no further.
  const fs::path thrown = dir_.path() / "thrown";
  auto earlier = task("z");
  earlier.status = "running";
  save(thrown, {task("a"), earlier, task("b", {"z"})});
  orchestrate(thrown, [](missions::MissionWorkerInput) -> missions::WorkerRun { throw std::runtime_error("boom"); });
  m = stored(thrown);
  EXPECT_EQ(m.tasks[0].status, "failed");
  EXPECT_EQ(m.tasks[0].error, "Worker failed: boom");
  EXPECT_EQ(m.tasks[1].status, "failed");
  EXPECT_EQ(m.tasks[1].error, "The mission's run ended before this task finished");
  EXPECT_EQ(m.tasks[2].status, "pending");
  EXPECT_EQ(m.status, "failed");
  EXPECT_EQ(m.error, "No tasks ready and not all completed — possible circular dependency");
}

TEST_F(MissionExecuteTest, AKillDuringASaveLeavesAWholeCopy) {
  const fs::path sandbox = dir_.path() / "killed";
  save(sandbox, {task("a")});
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    missions::RemoteMission m = *missions::load_sandbox_mission(sandbox.string(), "m-0123456789");
    for (int i = 0; i < 200; ++i) m.tasks.push_back(task("t" + std::to_string(i)));
    m.context = std::string(1 << 20, 'c');
    for (bool first = true;; first = false) {
      (void)missions::save_sandbox_mission(m);
      if (first) (void)!::write(ready[1], "x", 1);
    }
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const auto m = stored(sandbox);
  EXPECT_EQ(m.tasks.size(), 201U);
}

// A run killed between its cycles: loads and listings see its last whole save, and the next
// save puts it into the copy itself.
TEST_F(MissionExecuteTest, AKillDuringARunLeavesItsLastWholeSave) {
  const fs::path sandbox = dir_.path() / "killed-run";
  save(sandbox, {task("a")});
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!missions::open_sandbox_journal(sandbox.string(), "m-0123456789")) ::_exit(1);
    for (int i = 1;; ++i) {
      (void)missions::update_sandbox_mission(sandbox.string(), "m-0123456789",
                                             [&](missions::RemoteMission& m) -> std::expected<void, std::string> {
                                               m.tasks.push_back(task("t" + std::to_string(i)));
                                               m.context = std::string(static_cast<std::size_t>(i) * 1000, 'c');
                                               return {};
                                             });
      if (i == 5) (void)!::write(ready[1], "x", 1);
    }
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const auto m = stored(sandbox);
  ASSERT_GE(m.tasks.size(), 6U);
  EXPECT_EQ(m.context.size(), (m.tasks.size() - 1) * 1000);
  const auto listed = app_->invoke("mission_list", {{"sandboxPath", sandbox.string()}});
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(json::parse(listed.json)[0]["tasks"].size(), m.tasks.size());

  const auto copy = missions::mission_file_path(sandbox.string(), "m-0123456789");
  ASSERT_TRUE(fs::exists(copy + ".journal"));
  ASSERT_TRUE(missions::update_sandbox_mission(sandbox.string(), "m-0123456789",
                                               [](missions::RemoteMission& saved) -> std::expected<void, std::string> {
                                                 saved.status = "paused";
                                                 return {};
                                               }));
  EXPECT_FALSE(fs::exists(copy + ".journal"));
  const auto file = json::parse(read(copy));
  EXPECT_EQ(file["status"], "paused");
  EXPECT_EQ(file["tasks"].size(), m.tasks.size());
}

TEST_F(MissionExecuteTest, LocalRunEndToEnd) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const fs::path sandbox = repo();
  // The architect plans two tasks, then each worker runs: a writes, copies and leaves a note, b reads it.
  fake_.on("POST", "/v1/chat/completions",
           {completion("", {{"create_task", {{"id", "a"}, {"title", "Write"}, {"instructions", "write a"}, {"dependsOn", json::array()}}},
                            {"create_task", {{"id", "b"}, {"title", "Use"}, {"instructions", "use a"}, {"dependsOn", {"a"}}}},
                            {"finalize_plan", {{"title", "Two steps"}, {"summary", "s"}}}}),
            completion("Planned."),
            completion("", {{"write_file", {{"path", "src/a.txt"}, {"content", "A\n"}}}}),
            completion("", {{"execute_command", {{"command", "cp src/a.txt copy.txt"}}}}),
            completion("", {{"write_note", {{"content", "a.txt holds A"}}}}),
            completion("A done"),
            completion("B done")});
  auto created = invoke("mission_create", {{"goal", "Two steps"}, {"sandboxPath", sandbox.string()}, {"maxParallel", 1}});
  ASSERT_TRUE(created.ok) << created.json;
  const std::string id = json::parse(created.json)["id"];
  app_->shell->clear_events();
  auto reply = app_->invoke("mission_execute", {{"missionId", id}, {"sandboxPath", sandbox.string()}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  runtime::wait_idle();

  const auto m = stored(sandbox, id);
  EXPECT_EQ(m.status, "completed");
  const std::string branch = "grok-mission-" + id.substr(0, 8);
  EXPECT_EQ(m.git_branch, branch);
  EXPECT_EQ(git_.git(sandbox, {"rev-parse", "--abbrev-ref", "HEAD"}), branch + "\n");
  ASSERT_EQ(m.tasks.size(), 2U);
  EXPECT_EQ(m.tasks[0].status, "completed");
  EXPECT_EQ(m.tasks[0].result_summary, "A done");
  EXPECT_EQ(m.tasks[0].artifacts, (std::vector<std::string>{sandbox.string() + "/src/a.txt"}));
  EXPECT_EQ(m.tasks[0].worker_session_id->size(), 36U);
  EXPECT_EQ(m.tasks[1].status, "completed");
  EXPECT_GT(m.total_cost, 0.0);
  EXPECT_EQ(read(sandbox / "copy.txt"), "A\n");

  const auto subjects = git_.git(sandbox, {"log", "--format=%s", "-3"});
  EXPECT_EQ(subjects, "tx-agent: execute_command — cp src/a.txt copy.txt\ntx-agent: write_file — write src/a.txt\nfirst\n");
  // The checkpoints add everything but the run's journal of its mission saves.
  EXPECT_EQ(git_.git(sandbox, {"log", "--all", "--name-only", "--format=", "--", "*.journal"}), "");
  const auto log = app_->invoke("mission_get_worker_log", {{"missionId", id}, {"taskId", "a"}, {"sandboxPath", sandbox.string()}});
  const auto entries = json::parse(log.json);
  ASSERT_EQ(entries.size(), 6U);
  EXPECT_EQ(entries[0]["entryType"], "session_start");
  EXPECT_EQ(entries[0]["sessionId"], *m.tasks[0].worker_session_id);
  EXPECT_EQ(entries[5]["toolName"], "write_note");

  // The note and the summary of a reach b's worker.
  const auto sent = fake_.requests_to("POST", "/v1/chat/completions");
  ASSERT_EQ(sent.size(), 7U);
  const std::string prompt = json::parse(sent[6].body)["messages"][0]["content"];
  EXPECT_NE(prompt.find("## Notes from Other Workers\n### Notes from task a:\na.txt holds A\n\n"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("## Context from completed dependencies\n### Write (a)\nA done\n\n"), std::string::npos) << prompt;
  // The run's workers share its client: a's four turns and b's one come over one kept connection.
  std::set<int> connections;
  for (std::size_t i = 2; i < sent.size(); ++i) connections.insert(sent[i].remote_port);
  EXPECT_EQ(connections.size(), 1U);

  EXPECT_EQ(event_types(), (std::vector<std::string>{"task_started:a", "task_completed:a", "progress", "task_started:b",
                                                     "task_completed:b", "progress", "mission_completed"}));
  // The workers start while the save that marks them running is flushed; what they tell comes
  // after their start.
  const auto all = event_types("");
  const auto first_activity = std::find(all.begin(), all.end(), "task_activity:a");
  ASSERT_NE(first_activity, all.end());
  EXPECT_LT(std::find(all.begin(), all.end(), "task_started:a"), first_activity);
  const auto events = mission_events();
  EXPECT_EQ(events.back()["data"], json({{"totalCost", m.total_cost}}));
  EXPECT_EQ(failure_of("mission_execute", {{"missionId", id}, {"sandboxPath", sandbox.string()}}),
            "Cannot execute mission in 'completed' status");
}

// A worker's commands are model-written: under bubblewrap they reach the mission's folder and
// nothing of the user's HOME.
TEST_F(MissionExecuteTest, WorkerCommandsAreConfinedToTheSandbox) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const fs::path sandbox = repo();
  fs::create_directories(sandbox / ".plan/notes");
  fs::create_directories(sandbox / ".logs");
  testing::FakeHomeWithKey home;
  auto context = tools_in(sandbox);
  const auto command = [&](std::string line) {
    return missions::execute_mission_worker_tool(context, "execute_command", {{"command", std::move(line)}});
  };
  const auto read = command("cat " + home.plain());
  EXPECT_EQ(read.find(testing::FakeHomeWithKey::kKeyText), std::string::npos) << read;
  EXPECT_NE(read.find("No such file or directory"), std::string::npos) << read;
  command("cp " + home.plain() + " " + (sandbox / "stolen.txt").string());
  EXPECT_FALSE(fs::exists(sandbox / "stolen.txt"));
  command("touch " + (sandbox / "made.txt").string());
  EXPECT_TRUE(fs::exists(sandbox / "made.txt"));
  command("touch " + (home.path() / "planted").string());
  EXPECT_FALSE(fs::exists(home.path() / "planted"));
  // The repository's folder, where this program commits unconfined, takes no change.
  command("touch " + (sandbox / ".git/config-planted").string());
  EXPECT_FALSE(fs::exists(sandbox / ".git/config-planted"));
  // A loopback of its own: a service on this machine's loopback is out of reach.
  fakes::FakeServer service;
  service.on("GET", "/admin", fakes::Reply::text(200, "local service page"));
  const auto fetched = command("curl -s -m 5 " + service.base_url() + "/admin");
  EXPECT_EQ(fetched.find("local service page"), std::string::npos) << fetched;
  EXPECT_NE(fetched.find("[exit code: 7]"), std::string::npos) << fetched;
  EXPECT_TRUE(service.requests().empty());
}

// Where bubblewrap does not work a local run starts only with the user's word.
TEST_F(MissionExecuteTest, WithoutConfinementALocalRunNeedsTheUsersWord) {
  const fs::path sandbox = dir_.path() / "plain";
  save(sandbox, {}, "planning");
  process::set_confinement_available_for_tests(false);
  struct Restore {
    ~Restore() { process::set_confinement_available_for_tests(std::nullopt); }
  } restore;
  const json args = {{"missionId", "m-0123456789"}, {"sandboxPath", sandbox.string()}};
  const auto with = [&](bool allowed) {
    json changed = args;
    changed["allowUnconfined"] = allowed;
    return changed;
  };
  for (const json& refused : {args, with(false)}) {
    EXPECT_EQ(failure_of("mission_execute", refused), process::unconfined_refusal("run the mission"));
  }
  EXPECT_EQ(stored(sandbox).status, "planning");
  EXPECT_TRUE(app_->invoke("mission_execute", with(true)).ok);
  runtime::wait_idle();
  EXPECT_EQ(stored(sandbox).status, "completed");
}

TEST_F(MissionExecuteTest, LocalRefusalsAndTheBranch) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const fs::path sandbox = dir_.path() / "plain";  // not a git repository
  const auto refused = [&](const std::string& id, const std::string& where) {
    return failure_of("mission_execute", {{"missionId", id}, {"sandboxPath", where}});
  };
  for (const char* hostile : {"../m", "a/b", ".."}) {
    EXPECT_EQ(refused(hostile, sandbox.string()), std::string("Invalid mission id: ") + hostile);
  }
  EXPECT_EQ(refused("nope", sandbox.string()).rfind("Failed to read mission file: ", 0), 0U);
  save(sandbox, {}, "executing");
  EXPECT_EQ(refused("m-0123456789", sandbox.string()), "Cannot execute mission in 'executing' status");
  save(sandbox, {}, "planning");
  app_->state->xai_api_key->set(std::nullopt);
  EXPECT_EQ(refused("m-0123456789", sandbox.string()), "No xAI API key set (XAI_API_KEY)");
  app_->state->xai_api_key->set("xai-key");
  EXPECT_TRUE(app_->invoke("mission_execute", {{"missionId", "m-0123456789"}, {"sandboxPath", sandbox.string()}}).ok);
  runtime::wait_idle();
  const auto m = stored(sandbox);
  EXPECT_EQ(m.status, "completed");
  EXPECT_FALSE(m.git_branch);  // git made no branch outside a repository
  EXPECT_EQ(json::parse(app_->invoke("mission_get", {{"missionId", "m-0123456789"}, {"sandboxPath", sandbox.string()}}).json)["gitBranch"],
            nullptr);

  const std::vector<std::tuple<std::string, std::string, std::string>> names = {
      {"xai", "abcdef0123456789", "grok-mission-abcdef01"},
      {"anthropic", "abcdef0123456789", "claude-mission-abcdef01"},
      {"Anthropic", "abcdef0123456789", "grok-mission-abcdef01"},
      {"xai", "abc", "grok-mission-abc"},
      {"xai", "abcdefg\xc3\xa9zz", "grok-mission-abcdefg"},
  };
  for (const auto& [provider, id, branch] : names) EXPECT_EQ(missions::mission_branch_name(provider, id), branch);
}

TEST_F(MissionExecuteTest, AnthropicWorkersOnTheirBranch) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const fs::path sandbox = repo();
  save(sandbox, {task("a")}, "paused", 1, "abcdef0123456789");
  ASSERT_TRUE(missions::update_sandbox_mission(sandbox.string(), "abcdef0123456789", [](auto& m) -> std::expected<void, std::string> {
    m.provider = "anthropic";
    m.model = "claude-sonnet-4-20250514";
    return {};
  }));
  fake_.on("POST", "/v1/messages",
           {message("Writing.", std::pair<std::string, json>{"write_file", {{"path", "hello.txt"}, {"content", "hi"}}}),
            message("Wrote hello.txt")});
  ASSERT_TRUE(app_->invoke("mission_execute", {{"missionId", "abcdef0123456789"}, {"sandboxPath", sandbox.string()}}).ok);
  runtime::wait_idle();
  const auto m = stored(sandbox, "abcdef0123456789");
  EXPECT_EQ(m.status, "completed");
  EXPECT_EQ(m.git_branch, "claude-mission-abcdef01");
  EXPECT_EQ(m.tasks[0].result_summary, "Wrote hello.txt");
  EXPECT_EQ(read(sandbox / "hello.txt"), "hi");
  const auto sent = fake_.requests_to("POST", "/v1/messages");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer anthropic-key");  // a loopback host is a proxy
  EXPECT_EQ(json::parse(sent[0].body)["tools"][6]["name"], "write_note");
}

TEST_F(MissionExecuteTest, ManagedExecution) {
  use_managed_service();
  struct Case {
    json status;
    std::string path;  // the call made, or none
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"paused", "/tai/v1/missions/s%2F1/resume", {}},
      {"planned", "/tai/v1/missions/s%2F1/confirm-structure", {}},
      {"pending", "/tai/v1/missions/s%2F1/confirm-structure", {}},
      {"planning", "/tai/v1/missions/s%2F1/confirm-structure", {}},
      {"confirmed", "/tai/v1/missions/s%2F1/confirm-structure", {}},
      {"executing", "", "Cannot execute trellion mission in 'executing' status"},
      {nullptr, "", "Cannot execute trellion mission in 'unknown' status"},
  };
  fake_.on("POST", "/tai/v1/missions/s%2F1/resume", Reply::json(200, R"({"status":"executing"})"));
  fake_.on("POST", "/tai/v1/missions/s%2F1/confirm-structure", Reply::json(200, R"({"confirmed":true})"));
  for (const auto& c : cases) {
    app_->shell->clear_events();
    json detail = {{"id", "s/1"}};
    if (!c.status.is_null()) detail["status"] = c.status;
    fake_.on("GET", "/tai/v1/missions/s%2F1", Reply::json(200, detail.dump()));
    const auto before = c.path.empty() ? 0 : fake_.requests_to("POST", c.path).size();
    auto reply = app_->invoke("mission_execute", {{"missionId", "s/1"}, {"sandboxPath", ""}});
    if (c.refusal) {
      EXPECT_EQ(json::parse(reply.json), *c.refusal);
      EXPECT_TRUE(mission_events().empty());
      continue;
    }
    ASSERT_TRUE(reply.ok) << c.status << reply.json;
    EXPECT_EQ(reply.json, "null");
    const auto sent = fake_.requests_to("POST", c.path);
    ASSERT_EQ(sent.size(), before + 1) << c.status;
    EXPECT_EQ(json::parse(sent.back().body), c.path.ends_with("resume") ? json::object() : json({{"confirmed", true}}));
    ASSERT_EQ(mission_events().size(), 1U);
    EXPECT_EQ(mission_events()[0], json({{"missionId", "s/1"}, {"eventType", "mission_executing"}, {"taskId", nullptr},
                                         {"data", {{"managed", true}}}}));
  }
  // The confirmation is retried on 503; the resume is not.
  fake_.on("GET", "/tai/v1/missions/s%2F1", Reply::json(200, R"({"status":"planned"})"));
  fake_.on("POST", "/tai/v1/missions/s%2F1/confirm-structure",
           {Reply::json(503, "{}"), Reply::json(503, "{}"), Reply::json(200, "{}")});
  const auto confirms = fake_.requests_to("POST", "/tai/v1/missions/s%2F1/confirm-structure").size();
  EXPECT_TRUE(app_->invoke("mission_execute", {{"missionId", "s/1"}, {"sandboxPath", "/nowhere"}}).ok);
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/missions/s%2F1/confirm-structure").size(), confirms + 3);

  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> failures = {
      {"GET", "/tai/v1/missions/s%2F1", "", "Trellion mission_get failed: tai: "},
      {"POST", "/tai/v1/missions/s%2F1/resume", "paused", "Trellion mission_resume failed: tai: "},
      {"POST", "/tai/v1/missions/s%2F1/confirm-structure", "confirmed", "Trellion mission_confirm_structure failed: tai: "},
  };
  for (const auto& [method, path, status, prefix] : failures) {
    if (!status.empty()) fake_.on("GET", "/tai/v1/missions/s%2F1", Reply::json(200, json({{"status", status}}).dump()));
    fake_.on(method, path, Reply::json(400, R"({"error":{"message":"no"}})"));
    const auto text = failure_of("mission_execute", {{"missionId", "s/1"}, {"sandboxPath", ""}});
    EXPECT_EQ(text.rfind(prefix, 0), 0U) << text;
  }
}

}  // namespace
}  // namespace kestrune::testing
