// The cloud connection against the engine host's loopback listener.
#include "db/cloud.h"

#include <gtest/gtest.h>

#include "db/startup.h"
#include "db/support/engine_listener.h"
#include "db/support/log_capture.h"
#include "state/app_state.h"

namespace kestrune::db {
namespace {

using testing::EngineListener;
using testing::LogCapture;

// Gives each test a listener of its own, a root user defined on it and a token obtained by signing
// in as that user.
class Cloud : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // token.
    ASSERT_NE(listener.port(), 0);
    auto admin = surreal::Client::connect(listener.address(), std::chrono::seconds(10));
    ASSERT_TRUE(admin);
    // The user has to be defined before signin can issue a token for it.
    ASSERT_TRUE((*admin)->query("DEFINE USER admin ON ROOT PASSWORD 'pw' ROLES OWNER;"));
    surreal::Credentials root;
    root.user = "admin";
    root.pass = "pw";
    auto issued = (*admin)->signin(root);
    ASSERT_TRUE(issued);
    token = *issued;
  }
  CloudConfig config(const std::string& with_token) { return CloudConfig{listener.address(), with_token, {"p"}, true}; }

  EngineListener listener;
  std::string token;
};

TEST_F(Cloud, ConnectRejectedTokenAndDisconnect) {
  LogCapture log;
  CloudState state;
  ASSERT_TRUE(cloud_db_connect(config(token), state));
  EXPECT_EQ(records::to_text(state.status), R"({"status":"connected","url":")" + listener.address() + "\"}");
  // Keeping a copy of the handle lets the test look at the first client after the state has
  // replaced it.
  auto first_client = state.client;
  ASSERT_TRUE(first_client && state.config);

  auto rejected = cloud_db_connect(config("bad-token"), state);
  ASSERT_FALSE(rejected);
  ASSERT_TRUE(rejected.error().starts_with("Cloud auth failed: ")) << rejected.error();
  // "Cloud auth failed: " is 19 characters long; the rest is the engine's own message, and the
  // status below carries it without the prefix.
  const std::string engine_message = rejected.error().substr(19);
  // Ordered JSON keeps "status" before "message", and dump() escapes any quotes in the engine's
  // message.
  EXPECT_EQ(records::to_text(state.status), nlohmann::ordered_json({{"status", "error"}, {"message", engine_message}}).dump());
  EXPECT_EQ(state.client, first_client);  // the earlier connection keeps serving
  EXPECT_FALSE(first_client->closed());
  EXPECT_TRUE(first_client->version());

  ASSERT_TRUE(cloud_db_connect(config(token), state));
  EXPECT_TRUE(first_client->closed());  // replaced only after the new one signed in

  cloud_db_disconnect(state);
  cloud_db_disconnect(state);
  EXPECT_FALSE(state.client || state.config);
  EXPECT_EQ(records::to_text(state.status), R"({"status":"disconnected"})");
  // The second disconnect had nothing to close but still logs its line. The rejected attempt adds
  // none under this log name.
  EXPECT_EQ(log.texts("kestrune_lib::db::cloud"),
            (std::vector<std::string>{"Cloud: connected", "Cloud: connected", "Cloud: disconnected", "Cloud: disconnected"}));
}

TEST_F(Cloud, UnusableAddress) {
  CloudState state;
  auto failed = cloud_db_connect(CloudConfig{"https://cloud.example", token, {}, false}, state);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Cloud connect failed: unsupported database address")) << failed.error();
  // A failure before sign-in also has to be recorded in the status, not only returned.
  EXPECT_TRUE(std::holds_alternative<CloudError>(state.status));
}

TEST_F(Cloud, AutoConnectStartsOnlyWithBothSettings) {
  auto app = state::AppState::create();
  // With the address missing, a token alone must not start a connection.
  app->surrealdb_cloud_url->set(std::nullopt);
  app->surrealdb_cloud_token->set(token);
  EXPECT_FALSE(start_cloud_auto_connect(*app));

  LogCapture log;
  // The log is checked right after the call, which therefore has to finish its attempt before it
  // returns.
  cloud_auto_connect(listener.address(), token, app->cloud_db);
  EXPECT_TRUE(log.contains("SurrealDB Cloud auto-connected to " + listener.address()));
  // This attempt is made to fail after a good one: the status turns to an error while the slot
  // keeps the client that worked.
  cloud_auto_connect("", "", app->cloud_db);
  EXPECT_TRUE(log.contains("SurrealDB Cloud auto-connect failed: Cloud connect failed: "));
  app->cloud_db->read([](const std::shared_ptr<CloudState>& slot) {
    // Inside the lambda ASSERT returns from the lambda only, which is enough to guard the reads
    // below.
    ASSERT_TRUE(slot);
    EXPECT_TRUE(std::holds_alternative<CloudError>(slot->status));
    EXPECT_TRUE(slot->client);  // still the earlier connection
  });
}

}  // namespace
}  // namespace kestrune::db
