// Hostile and edge tool calls on all four roads (xAI, Claude, GPT, Gemini) through agent_run and
// the shared gate: each road's loopback provider asks for one call with the argument text written
// out as a model would, then ends with "done"; the text the tool answered is read back from the
// provider's second request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "app/tool_table.h"
#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/road_replies.h"
#include "tools/executor.h"

namespace kestrune::commands::agent::session::testing {
namespace {

// `text` as it stands inside a JSON string.
std::string escaped(const std::string& text) {
  const std::string quoted = json(text).dump();
  return quoted.substr(1, quoted.size() - 2);
}

class RoadCorpus : public AgentSession, public ::testing::WithParamInterface<Road> {
 protected:
  static void SetUpTestSuite() {
    AgentSession::SetUpTestSuite();
    app::install_tool_table();
  }
  void SetUp() override {
    AgentSession::SetUp();
    const auto& road = GetParam();
    if (road.key) (app_->state.get()->*road.key)->set("provider-key");
  }
  json request_for(const std::optional<ModelCall>& call) {
    const auto& road = GetParam();
    earlier_ = fake_.requests_to("POST", road.path).size();
    fake_.on("POST", road.path, {road.reply(call, 1), road.reply(std::nullopt, 2)});
    auto request = base_request();
    request["model"] = road.model;
    return request;
  }
  // The provider's second request: it carries the tool's answer.
  std::string answer_request() {
    auto sent = fake_.requests_to("POST", GetParam().path);
    EXPECT_EQ(sent.size(), earlier_ + 2);
    return sent.empty() ? std::string() : sent.back().body;
  }
  std::size_t earlier_ = 0;
};

struct CorpusRow {
  const char* name;
  ModelCall call;
  std::string answer;       // what the tool answers, "{project}" standing for the project folder
  const char* not_made;     // a file that must not exist afterwards (relative to the project)
};

TEST_P(RoadCorpus, HostileCallsGetTheirOwnRefusals) {
  const std::string nul_path = std::string("notes.md\0../../O/x", 18);
  const std::vector<CorpusRow> rows{
      {"nul in a path",
       {"write_file", json{{"path", nul_path}, {"content", "1"}}.dump()},
       "Error writing file: Permission denied: Path '{project}/" + nul_path + "' is outside allowed directories",
       "notes.md"},
      {"unknown language",
       {"execute_code", R"({"language":"ts","code":"1"})"},
       "Error executing code: Unsupported language: ts. Supported: python, javascript/js, bash/sh, c, cpp/c++, rust, "
       "go, zig",
       nullptr},
      {"namespace another project's", {"graph_stats", R"({"namespace":"de.fault"})"},
       "Error switching namespace: invalid namespace", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto answer = run_request(request_for(row.call));
    EXPECT_EQ(answer["finalContent"], "done");
    std::string expected = row.answer;
    if (auto at = expected.find("{project}"); at != std::string::npos) expected.replace(at, 9, project_);
    const std::string body = answer_request();
    EXPECT_NE(body.find(escaped(expected)), std::string::npos) << body;
    if (row.not_made) { EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project_) / row.not_made)); }
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "O"));
}

// A pre-tool hook reads the model's argument text in $HOOK_TOOL_ARGS, not a re-written form.
TEST_P(RoadCorpus, HooksSeeTheModelsOwnArgumentText) {
  std::ofstream(std::filesystem::path(project_) / "a.txt") << "alpha";
  const std::string text = "{ \"path\" :  \"a.txt\",\"offset\":1 }";
  auto request = request_for(ModelCall{"read_file", text});
  request["hooks"] = json::array({{{"name", "record"},
                                   {"enabled", true},
                                   {"trigger", "pre_tool_use"},
                                   {"action", {{"type", "command"}, {"command", "printf '%s' \"$HOOK_TOOL_ARGS\" > seen"}}}}});
  EXPECT_EQ(run_request(request)["finalContent"], "done");
  std::ifstream seen(std::filesystem::path(project_) / "seen");
  const std::string got((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, GetParam().keeps_text ? text : json::parse(text).dump());
  EXPECT_NE(answer_request().find("alpha"), std::string::npos);
}

// Every road runs a pseudo batch itself: the user is asked once and the approved command runs.
TEST_P(RoadCorpus, APseudoBatchIsPutToTheUserAndRuns) {
  auto settings = run_settings();
  settings.approval_timeout = 60s;
  set_run_settings(settings);
  auto request = request_for(ModelCall{"request_pseudo", R"({"commands":["touch batch.txt"],"descriptions":["mark"]})"});
  auto running = std::async(std::launch::async, [&] { return run_request(request); });
  auto asked = app_->shell->wait_for_event("agent-pseudo-request", 60s);
  ASSERT_TRUE(asked);
  const json question = json::parse(asked->payload_json);
  EXPECT_EQ(question["commands"], json::array({"touch batch.txt"}));
  EXPECT_EQ(question["descriptions"], json::array({"mark"}));
  auto reply = invoke("agent_pseudo_response", {{"response", {{"batchId", question["batchId"]}, {"approved", true}}}});
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(running.get()["finalContent"], "done");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(project_) / "batch.txt"));
  const std::string body = answer_request();
  EXPECT_NE(body.find(escaped("## Pseudo Batch Results\n\n### Command 1 of 1: `touch batch.txt`\n")), std::string::npos)
      << body;
  EXPECT_EQ(body.find("must be handled by the agent loop"), std::string::npos) << body;
  EXPECT_EQ(events_named("agent-git-checkpoint").size(), 1U);
}

// Stop during a tool call ends every road the same way: "agent-error" and the stopped answer.
TEST_P(RoadCorpus, StopEndsTheRunWithTheStoppedAnswer) {
  const std::string fifo = project_ + "/held";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const json args = {{"command", "cat"}, {"args", {fifo}}, {"timeout_secs", 300}};
  auto request = request_for(ModelCall{"execute_command", args.dump()});
  auto running = std::async(std::launch::async, [&] {
    auto reply = invoke("agent_run", {{"request", request}});
    // A call that never opened the fifo must not leave the test waiting below.
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    return reply;
  });
  // Returns once `cat` has opened the fifo, so Stop meets a running call.
  const int held = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  // A failure guard only: without the stop the call would run for five minutes.
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
  ::close(held);
  const auto reply = running.get();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json)["finalContent"], "Agent stopped by user.");
  const auto errors = events_named("agent-error");
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(json::parse(errors[0].payload_json), "Agent stopped by user");
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadCorpus, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
