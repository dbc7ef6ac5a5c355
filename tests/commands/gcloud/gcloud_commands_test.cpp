#include "commands/gcloud/gcloud_commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "commands/account_shell.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::gcloud {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A folder standing in for PATH: `which` from the system, and a gcloud script whose calls are
// appended to calls.log.
class FakeGcloud {
 public:
  FakeGcloud() {
    bin_.script("which", "exec /usr/bin/which \"$@\"");
    env_.set("PATH", bin_.str());
  }
  void install(const std::string& body) { bin_.script("gcloud", "echo \"$@\" >> '" + log_path() + "'\n" + body); }
  std::vector<std::string> calls() const {
    std::ifstream in(log_path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string log_path() const { return (bin_.path() / "calls.log").string(); }
  testing::TempFolder bin_;
  testing::ScopedEnv env_;
};

TEST(GcloudProject, SetsTheToolsProjectThenTheSlot) {
  FakeGcloud gcloud;
  gcloud.install(R"(if [ "$4" = "no-access" ]; then printf 'ERROR: (gcloud.config.set) denied\n' >&2; exit 1; fi)");
  testing::ScopedEnv env;
  env.set("GCP_PROJECT_ID", "from-env");
  auto app = testing::make_account_shell();

  auto refused = app.invoke("set_gcloud_project", {{"projectId", "no-access"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json), "Failed to set project: ERROR: (gcloud.config.set) denied\n");
  EXPECT_EQ(app.state->gcp_project_id->get(), "from-env");

  auto set = app.invoke("set_gcloud_project", {{"projectId", "my-proj-1"}});
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(json::parse(set.json), "Active project set to: my-proj-1");
  EXPECT_EQ(app.state->gcp_project_id->get(), "my-proj-1");
  EXPECT_EQ(gcloud.calls(), (std::vector<std::string>{"config set project no-access", "config set project my-proj-1"}));
}

TEST(GcloudProject, AnIdThatCouldReadAsAnOptionNeverReachesTheTool) {
  FakeGcloud gcloud;
  gcloud.install("exit 0");
  auto state = state::AppState::create();
  state->gcp_project_id->set("kept");
  for (const std::string id : {"--impersonate-service-account=x", "-q", "", "My-Project", "a b", "p;rm"}) {
    auto result = set_gcloud_project(*state, id);
    ASSERT_FALSE(result) << id;
    EXPECT_TRUE(result.error().starts_with("Failed to set project: '")) << result.error();
  }
  EXPECT_TRUE(gcloud.calls().empty());
  EXPECT_EQ(state->gcp_project_id->get(), "kept");
  EXPECT_TRUE(is_valid_project_id("google.com:legacy-project"));
  EXPECT_TRUE(is_valid_project_id("123456789012"));
}

TEST(GcloudProject, MissingToolAndHangingToolAreReported) {
  testing::TempFolder empty;
  testing::ScopedEnv env;
  env.set("PATH", empty.str());
  auto state = state::AppState::create();
  auto missing = set_gcloud_project(*state, "p1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to set project: No such file or directory");

  FakeGcloud gcloud;
  gcloud.install("/bin/sleep 5");
  GcloudTimeouts quick{.config = 200ms, .token = 200ms, .sign_in = 200ms};
  auto hung = set_gcloud_project(*state, "p1", quick);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "Failed to set project: gcloud did not finish within 200 ms");
  auto login = launch_gcloud_login(quick);
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error(), "gcloud auth failed: no answer within 200 ms");
}

TEST(GcloudLogin, CancelledSignInStartsNothingElse) {
  FakeGcloud gcloud;
  gcloud.install("exit 1");
  auto app = testing::make_account_shell();
  auto reply = app.invoke("launch_gcloud_login");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), "Authentication failed or was cancelled");
  runtime::wait_idle();  // a second sign-in would have been spawned, and have run, by now
  EXPECT_EQ(gcloud.calls(), (std::vector<std::string>{"auth login"}));
}

TEST(GcloudLogin, SuccessStartsTheApplicationDefaultSignInWithoutWaiting) {
  // The second sign-in holds on a pipe until the test writes to it, so an answer that waited
  // for it would only come once it had written its "finished" marker.
  testing::TempFolder markers;
  const std::string release = (markers.path() / "release").string();
  const std::string finished = (markers.path() / "finished").string();
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  FakeGcloud gcloud;
  gcloud.install("if [ \"$2\" = \"application-default\" ]; then\n"
                 "  /usr/bin/timeout 30 /bin/sh -c \"read line < '" + release + "'\"; : > '" + finished + "'\n"
                 "fi");
  auto app = testing::make_account_shell();
  auto reply = app.invoke("launch_gcloud_login");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "Authentication successful! You can now use Vertex AI.");
  EXPECT_FALSE(std::filesystem::exists(finished)) << "the answer waited for the second sign-in";

  std::ofstream(release).put('\n');  // opening the pipe waits for the second sign-in to read it
  runtime::wait_idle();
  EXPECT_TRUE(std::filesystem::exists(finished));
  EXPECT_EQ(gcloud.calls(), (std::vector<std::string>{"auth login", "auth application-default login"}));
}

TEST(GcloudStatus, ReportsAccountProjectAndToken) {
  struct Case {
    std::string account;  // printed by get-value account
    int token_status;
    std::string token;
    std::string expected;
  };
  const Case cases[] = {
      {"me@example.com\n", 0, "ya29.token\n",
       R"({"authenticated":true,"account":"me@example.com","project":"proj","tokenAvailable":true,"error":null})"},
      {"  me@example.com  ", 1, "",
       R"({"authenticated":false,"account":"me@example.com","project":"proj","tokenAvailable":false,)"
       R"("error":"Token expired. Click Sign In to re-authenticate."})"},
      {"(unset)\n", 0, "ya29.token",
       R"({"authenticated":false,"account":null,"project":"proj","tokenAvailable":true,)"
       R"("error":"Not authenticated. Click Sign In to authenticate with Google Cloud."})"},
      {"   \n", 0, "  \n",
       R"({"authenticated":false,"account":null,"project":"proj","tokenAvailable":false,)"
       R"("error":"Not authenticated. Click Sign In to authenticate with Google Cloud."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    FakeGcloud gcloud;
    gcloud.install("case \"$*\" in\n"
                   "  'config get-value account') printf '" + c.account + "' ;;\n"
                   "  'config get-value project') printf 'proj\\n' ;;\n"
                   "  'auth print-access-token') printf '" + c.token + "'; exit " + std::to_string(c.token_status) +
                   " ;;\n"
                   "esac");
    auto app = testing::make_account_shell();
    auto reply = app.invoke("check_gcloud_status");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, c.expected);
    EXPECT_EQ(reply.json.find("ya29"), std::string::npos);
  }
}

TEST(GcloudStatus, MissingToolIsAResultNotAnError) {
  FakeGcloud gcloud;  // no gcloud installed in the folder
  auto status = check_gcloud_status();
  ASSERT_TRUE(status);
  const std::string text = records::to_text(*status);
  EXPECT_EQ(text,
            R"({"authenticated":false,"account":null,"project":null,"tokenAvailable":false,)"
            R"("error":"gcloud CLI not found. Install from: https://cloud.google.com/sdk/docs/install"})");
  EXPECT_EQ(status->error->size(), 77u);
}

}  // namespace
}  // namespace kestrune::commands::gcloud
