#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "commands/cloud/cloud_fixture.h"
#include "commands/cloud/file_transfers.h"
#include "db/cloud.h"
#include "db/support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::cloud {
namespace {

using nlohmann::json;

class CloudConnection : public testing::CloudFixture {
 protected:
  void SetUp() override {
    app_ = testing::make_account_shell();
  }
  testing::AccountShell app_;
};

TEST_F(CloudConnection, ConnectStatusAndDisconnect) {
  EXPECT_EQ(app_.invoke("cloud_status").json, R"({"status":"disconnected"})");
  auto connected = app_.invoke("cloud_connect", {{"config", config(token_)}});
  ASSERT_TRUE(connected.ok) << connected.json;
  const std::string expected = R"({"status":"connected","url":")" + listener_->address() + R"("})";
  EXPECT_EQ(connected.json, expected);
  EXPECT_EQ(app_.invoke("cloud_status").json, expected);

  ASSERT_EQ(app_.invoke("cloud_disconnect").json, "null");
  EXPECT_EQ(app_.invoke("cloud_status").json, R"({"status":"disconnected"})");
  EXPECT_EQ(app_.invoke("cloud_disconnect").json, "null") << "disconnecting twice is fine";
}

TEST_F(CloudConnection, AFailedAttemptKeepsTheOpenConnection) {
  ASSERT_TRUE(app_.invoke("cloud_connect", {{"config", config(token_)}}).ok);
  auto refused = app_.invoke("cloud_connect", {{"config", config("not.a.token")}});
  EXPECT_FALSE(refused.ok);
  const std::string error = json::parse(refused.json);
  ASSERT_TRUE(error.starts_with("Cloud auth failed: ")) << error;
  const json status = json::parse(app_.invoke("cloud_status").json);
  EXPECT_EQ(status["status"], "error");
  EXPECT_EQ("Cloud auth failed: " + status["message"].get<std::string>(), error);

  // The earlier connection still serves the transfers.
  auto pushed = app_.invoke("cloud_push_file", {{"path", "a.txt"}, {"content", "hello"}});
  EXPECT_TRUE(pushed.ok) << pushed.json;
}

TEST_F(CloudConnection, UnreachableAddressAndIncompleteSettingsAreRefused) {
  json config_without_projects = config(token_);
  config_without_projects.erase("sync_projects");
  auto incomplete = app_.invoke("cloud_connect", {{"config", config_without_projects}});
  EXPECT_FALSE(incomplete.ok);
  EXPECT_EQ(json::parse(incomplete.json),
            "invalid args `config` for command `cloud_connect`: missing field `sync_projects`");
  EXPECT_EQ(app_.invoke("cloud_status").json, R"({"status":"disconnected"})");

  json unreachable = config(token_);
  unreachable["url"] = "ws://127.0.0.1:1";
  auto failed = app_.invoke("cloud_connect", {{"config", unreachable}});
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(json::parse(failed.json).get<std::string>().starts_with("Cloud connect failed: ")) << failed.json;
  EXPECT_EQ(json::parse(app_.invoke("cloud_status").json)["status"], "error");
}

TEST_F(CloudConnection, TwoConnectsKeepTheSecondSettings) {
  ASSERT_TRUE(app_.invoke("cloud_connect", {{"config", config(token_)}}).ok);
  json second = config(token_);
  second["sync_projects"] = {"kestrune"};
  second["sync_embeddings"] = true;
  ASSERT_TRUE(app_.invoke("cloud_connect", {{"config", second}}).ok);
  app_.state->cloud_db->read([](const std::shared_ptr<db::CloudState>& slot) {
    ASSERT_TRUE(slot && slot->config);
    EXPECT_EQ(slot->config->sync_projects, std::vector<std::string>{"kestrune"});
    EXPECT_TRUE(slot->config->sync_embeddings);
  });
}

TEST_F(CloudConnection, ARequestTheCloudDoesNotAnswerInTimeFails) {
  // A project sync holds the local store while it waits on the cloud: no request may wait for
  // ever on a cloud that stops answering.
  auto rows = first_rows(cloud_request(*inspector_, "slow", "SLEEP 3s; RETURN 1;", {}, std::chrono::milliseconds(200)));
  ASSERT_FALSE(rows);
  EXPECT_NE(rows.error().find("timed out"), std::string::npos) << rows.error();
}

// The token lives in the connection slot only: no file, answer, event or log line holds it, nor
// the one of a refused attempt.
TEST_F(CloudConnection, TheTokenIsKeptInMemoryOnly) {
  kestrune::testing::TempFolder home;
  kestrune::testing::ScopedEnv env;
  env.set("HOME", home.str()).set("XDG_DATA_HOME", (home.path() / "data").string())
      .set("XDG_CONFIG_HOME", (home.path() / "config").string());
  auto app = testing::make_account_shell();
  app.state->app_data_dir->set((home.path() / "app").string());
  db::testing::LogCapture log;

  std::vector<std::string> answers;
  auto call = [&](const char* command, json payload = json::object()) {
    auto reply = app.invoke(command, std::move(payload));
    answers.push_back(reply.json);
    return reply;
  };
  const std::string refused_token = "planted-cloud-token-4711";
  ASSERT_TRUE(call("cloud_connect", {{"config", config(token_)}}).ok);
  app.state->cloud_db->read([&](const std::shared_ptr<db::CloudState>& slot) {
    ASSERT_TRUE(slot && slot->config);
    EXPECT_EQ(slot->config->token, token_);
  });
  call("cloud_status");
  ASSERT_TRUE(call("cloud_push_file", {{"path", "a.txt"}, {"content", "hello"}}).ok);
  call("cloud_list_transfers");
  EXPECT_FALSE(call("cloud_connect", {{"config", config(refused_token)}}).ok);
  call("cloud_status");
  call("cloud_disconnect");

  for (const std::string& secret : {token_, refused_token}) {
    for (const auto& answer : answers) EXPECT_EQ(answer.find(secret), std::string::npos) << answer;
    for (const auto& event : app.shell->events())
      EXPECT_EQ(event.payload_json.find(secret), std::string::npos) << event.name;
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::cloud
