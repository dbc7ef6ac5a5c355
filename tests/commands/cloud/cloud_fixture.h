#pragma once
// The engine host's loopback WebSocket listener standing in for the cloud instance, with a
// root user whose token the cloud commands connect with, and a direct client to look inside.

#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "commands/cloud/cloud_requests.h"
#include "db/query.h"
#include "db/support/engine_listener.h"
#include "db/surreal/client.h"

namespace kestrune::testing {

// One listener per suite; each test works in databases of its own or empties what it reads.
class CloudFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    listener_ = new db::testing::EngineListener();
    ASSERT_GT(listener_->port(), 0) << "the engine host did not start listening";
    auto client = db::surreal::Client::connect(listener_->address(), std::chrono::seconds(10));
    ASSERT_TRUE(client) << client.error().message;
    inspector_ = *client;
    ASSERT_TRUE(inspector_->query("DEFINE USER IF NOT EXISTS owner ON ROOT PASSWORD 'pw' ROLES OWNER;"));
    db::surreal::Credentials credentials;
    credentials.user = "owner";
    credentials.pass = "pw";
    auto token = inspector_->signin(credentials);
    ASSERT_TRUE(token) << token.error().message;
    token_ = *token;
  }
  static void TearDownTestSuite() {
    inspector_.reset();
    delete listener_;
    listener_ = nullptr;
  }

  nlohmann::json config(const std::string& token) const {
    return {{"url", listener_->address()}, {"token", token}, {"sync_projects", nlohmann::json::array()},
            {"sync_embeddings", false}};
  }

  // Rows of a statement in one cloud database, as plain JSON.
  std::vector<nlohmann::json> cloud_rows(std::string_view database, std::string_view statement) {
    auto rows = commands::cloud::first_rows(commands::cloud::cloud_request(*inspector_, database, statement));
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<nlohmann::json>{};
  }

  static inline db::testing::EngineListener* listener_ = nullptr;
  static inline std::shared_ptr<db::surreal::Client> inspector_;
  static inline std::string token_;
};

}  // namespace kestrune::testing
