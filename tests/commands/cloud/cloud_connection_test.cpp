#include <gtest/gtest.h>

#include "commands/cloud/cloud_fixture.h"
#include "commands/cloud/file_transfers.h"
#include "db/cloud.h"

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

}  // namespace
}  // namespace kestrune::commands::cloud
