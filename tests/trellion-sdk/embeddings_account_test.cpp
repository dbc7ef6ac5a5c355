// Embeddings and the account balance.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/account.h"
#include "trellion/sdk/embeddings.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

// The fixture's server gives its two replies in the order listed, one to each call. The first body
// carries no metadata of its own and the second does, so swapping the calls or the replies would
// break the expectations below.
TEST(Embeddings, SendsTheTextsAndFoldsTheMetadata) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/embeddings",
              {Reply::json(200, R"({"embeddings":[[0.5,1]],"model":"e"})").header("X-TAI-Cost-Ticks", "250").header("X-TAI-Request-Id", "h"),
               Reply::json(200, R"({"embeddings":[],"model":"e","cost_ticks":100,"request_id":"own"})").header("X-TAI-Cost-Ticks", "250")});
  auto first = embed(f.client, ServiceEmbedRequest{"text-embedding-3-small", {"a", "b"}});
  ASSERT_TRUE(first) << first.error().text();
  // The body leaves out cost and id, so the headers' 250 and "h" fill them. In the second reply
  // the body's own 100 stands against the header's 250.
  EXPECT_EQ(first->cost_ticks, 250);
  EXPECT_EQ(first->request_id, "h");
  EXPECT_EQ(first->embeddings, (std::vector<std::vector<double>>{{0.5, 1.0}}));  // fewer vectors than texts is fine
  auto second = embed(f.client, ServiceEmbedRequest{"", {}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->cost_ticks, 100);
  EXPECT_EQ(second->request_id, "own");
  auto sent = f.server.requests();
  EXPECT_EQ(sent.at(0).body, R"({"model":"text-embedding-3-small","input":["a","b"]})");
  EXPECT_EQ(sent.at(1).body, R"({"model":"","input":[]})");

  // Both "embeddings" and "model" are required, and a vector may hold numbers only. Each of these
  // three bodies breaks one of those rules.
  EXPECT_FALSE(records::from_text<EmbedResponse>(R"({"model":"e"})"));
  EXPECT_FALSE(records::from_text<EmbedResponse>(R"({"embeddings":[]})"));
  EXPECT_FALSE(records::from_text<EmbedResponse>(R"({"embeddings":[["x"]],"model":"e"})"));
}

TEST(AccountBalance, ReadsTheBalanceWithoutConverting) {
  ServiceFixture f;
  f.server.on("GET", "/tai/v1/account/balance",
              {Reply::json(200, R"({"balance_ticks":120000,"balance_usd":12})"),
               Reply::json(200, R"({"balance_ticks":1})"),
               Reply::json(401, R"({"error":{"code":"unauthorized","message":"bad key"}})").header("X-TAI-Request-Id", "r")});
  auto balance = account_balance(f.client);
  ASSERT_TRUE(balance) << balance.error().text();
  // Ticks and dollars are read as two separate values from the body. The absent rate stays 0 and
  // is not worked out as 120000 / 12 = 10000.
  EXPECT_EQ(balance->balance_ticks, 120000);
  EXPECT_EQ(balance->balance_usd, 12.0);
  EXPECT_FALSE(balance->user_id);
  EXPECT_EQ(balance->ticks_per_usd, 0);
  // The second reply lacks "balance_usd", so a 200 still ends as a Json error and not as a balance
  // of zero.
  auto missing = account_balance(f.client);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Error::Kind::Json);
  auto refused = account_balance(f.client);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tai: 401 unauthorized: bad key (request_id=r)");
  EXPECT_EQ(f.server.requests().at(0).header("X-API-Key"), "test-key");
}

}  // namespace
}  // namespace trellion::sdk
