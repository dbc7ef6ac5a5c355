// The concurrent tool batch of the direct xAI road records what the one-by-one path records and
// more: an edit's diff rides on its "agent-tool-result", a media tool's gallery ids on its
// activity entry. The run works in a sandbox whose mount is the project folder (edits batch only
// there), and generate_image is a stand-in that answers with gallery ids.
#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/sandbox_backend.h"
#include "commands/agent/session/sandbox_runner.h"
#include "tools/router.h"

namespace kestrune::commands::agent::session::testing {
namespace {

// A running sandbox whose mount is the project folder itself.
class ProjectSandbox : public SandboxBackend {
 public:
  explicit ProjectSandbox(std::string folder) : folder_(std::move(folder)) {}
  bool is_running() override { return true; }
  std::expected<ExecOutput, std::string> exec(std::string_view, const std::optional<std::string>&,
                                              std::chrono::seconds, const std::map<std::string, std::string>&) override {
    return std::unexpected(std::string("no exec here"));
  }
  std::expected<std::string, std::string> map_tool_paths(std::string_view, std::string_view arguments) override {
    return std::string(arguments);
  }
  std::string workspace_dir() override { return folder_; }

 private:
  std::string folder_;
};

std::string queued_images(std::string_view, const json&, const tools::ToolCallContext&) {
  return "Image generation queued. gallery_ids=[gal-1, gal-2]";
}
constexpr tools::ToolEntry kStandIns[] = {{.name = "generate_image", .routed = &queued_images}};

fakes::Reply calls_then(const std::string& id, json items) {
  return fakes::Reply::stream({completed_stream(completed_response(id, std::move(items)))});
}

class XaiBatch : public AgentSession {
 protected:
  static void SetUpTestSuite() {
    // Before the tool table, so that the stand-in takes generate_image's dedicated route.
    ASSERT_TRUE(tools::tool_router().add_tools(kStandIns));
    AgentSession::SetUpTestSuite();
  }
  void SetUp() override {
    AgentSession::SetUp();
    set_sandbox_lookup([folder = project_](state::AppState&) { return std::make_shared<ProjectSandbox>(folder); });
  }
  void TearDown() override {
    set_sandbox_lookup({});
    AgentSession::TearDown();
  }
};

TEST_F(XaiBatch, AnEditAndAGeneratedImageBringTheirDiffAndGalleryIds) {
  std::ofstream(project_ + "/a.txt") << "old line\n";
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "write_file", {{"path", "a.txt"}, {"content", "new line\n"}}),
                                          call_item("c2", "generate_image", {{"prompt", "a red fox"}})})),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("done")})))})});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["totalToolCalls"], 2);

  // Both calls were announced before either result: they ran as one batch.
  std::vector<std::string> order;
  std::map<std::string, json> results;
  for (auto& event : app_->shell->events()) {
    if (event.name != "agent-tool-call" && event.name != "agent-tool-result") continue;
    const json payload = json::parse(event.payload_json);
    order.push_back(event.name.substr(11) + ":" + payload["toolCallId"].get<std::string>());
    if (event.name == "agent-tool-result") results[payload["toolCallId"]] = payload;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"call:c1", "call:c2", "result:c1", "result:c2"}));

  ASSERT_TRUE(results["c1"].contains("diff")) << results["c1"];
  const std::string diff = results["c1"]["diff"];
  EXPECT_NE(diff.find("-old line"), std::string::npos) << diff;
  EXPECT_NE(diff.find("+new line"), std::string::npos) << diff;
  EXPECT_TRUE(results["c2"]["diff"].is_null()) << results["c2"];

  // The run's own entries, named by its session (the tool log writes entries of its own).
  const json entries =
      rows("SELECT tool, meta FROM activity WHERE category = 'tool_call' AND source = 'agent' AND source_id != '' ORDER BY tool;");
  ASSERT_EQ(entries.size(), 2u) << entries;
  EXPECT_EQ(entries[0]["tool"], "generate_image");
  EXPECT_EQ(entries[0]["meta"], json({{"gallery_ids", {"gal-1", "gal-2"}}}));
  EXPECT_TRUE(entries[1]["meta"].is_null()) << entries[1];
}

// A batched call takes the link check the one-by-one road applies: a write to a name inside the
// project that leads to a protected file (the repository's config, which the host's next git
// command runs) is refused, and the batch's other call still runs.
TEST_F(XaiBatch, AWriteThroughALinkToAProtectedFileIsRefused) {
  std::filesystem::create_directories(project_ + "/.git");
  std::ofstream(project_ + "/.git/config") << "[core]\n";
  std::filesystem::create_symlink(".git/config", project_ + "/cfg");
  const json hostile = {{"path", "cfg"}, {"content", "[core]\n\tfsmonitor = touch /tmp/owned\n"}};
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "write_file", hostile),
                                          call_item("c2", "generate_image", {{"prompt", "a red fox"}})})),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("done")})))})});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["finalContent"], "done");
  std::ifstream config(project_ + "/.git/config");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(config), {}), "[core]\n");
  auto sent = fake_.requests_to("POST", "/v1/responses");
  ASSERT_EQ(sent.size(), 2U);
  const json input = json::parse(sent[1].body)["input"];
  std::map<std::string, std::string> outputs;
  for (const auto& item : input)
    if (item.value("type", "") == "function_call_output") outputs[item["call_id"]] = item["output"];
  EXPECT_TRUE(outputs["c1"].starts_with("BLOCKED: ")) << outputs["c1"];
  EXPECT_NE(outputs["c2"].find("gallery_ids=[gal-1, gal-2]"), std::string::npos) << outputs["c2"];
}

// A sandbox that runs when the run begins and stops before its first call.
class StoppedSandbox : public SandboxBackend {
 public:
  explicit StoppedSandbox(std::string folder) : folder_(std::move(folder)) {}
  bool is_running() override { return looks_++ == 0; }
  std::expected<ExecOutput, std::string> exec(std::string_view, const std::optional<std::string>&,
                                              std::chrono::seconds, const std::map<std::string, std::string>&) override {
    return std::unexpected(std::string("Sandbox is not running"));
  }
  std::expected<std::string, std::string> map_tool_paths(std::string_view, std::string_view arguments) override {
    return std::string(arguments);
  }
  std::string workspace_dir() override { return folder_; }

 private:
  std::string folder_;
  std::atomic<int> looks_{0};
};

// The guards let the sandbox's tools through unasked because the sandbox runs them: after it
// stopped, a command, code or a write judged so does not run on the host instead, alone or in
// a batch.
TEST_F(XaiBatch, ACallJudgedForAStoppedSandboxDoesNotRunOnTheHost) {
  const std::string host = project_;
  set_sandbox_lookup([sandbox = std::make_shared<StoppedSandbox>(host)](state::AppState&) { return sandbox; });
  const json calls = json::array(
      {call_item("c1", "execute_command", {{"command", "touch host-command.txt"}}),
       call_item("c2", "write_file", {{"path", "host-write.txt"}, {"content", "x"}})});
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", calls),
            calls_then("r2", json::array({call_item("c3", "execute_code",
                                                    {{"language", "bash"}, {"code", "touch host-code.txt"}})})),
            fakes::Reply::stream({completed_stream(completed_response("r3", json::array({text_item("done")})))})});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["finalContent"], "done");
  for (const char* name : {"host-command.txt", "host-write.txt", "host-code.txt"})
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(host) / name)) << name;
  std::string sent;
  for (const auto& request : fake_.requests_to("POST", "/v1/responses")) sent += request.body;
  std::size_t stopped = 0;
  for (std::size_t at = 0; (at = sent.find(kSandboxStopped, at)) != std::string::npos; ++at) ++stopped;
  EXPECT_EQ(stopped, 3U) << sent;
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
