/*
 * Runs the credit balance command against a fake server, both through the account shell and
 * directly, so that answers, retries and error texts are checked without real waiting. The fixture
 * starts outside managed mode; a test that needs an answer calls go_managed() first, then
 * registers the replies that the command's requests will meet.
 */
#include "commands/billing/credit_balance.h"

#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::billing {
namespace {

using fakes::Reply;
using nlohmann::json;

constexpr const char* kPath = "/tai/v1/account/balance";

class CreditBalanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are cleared before the shell is built, so a key set on the machine running
    // the tests cannot reach it.
    env_.unset("TAI_API_KEY").unset("XAI_API_KEY");
    app_ = testing::make_account_shell();
  }
  // Managed mode with a client aimed at the fake; retry waits are recorded, not slept.
  void go_managed() {
    ::trellion::sdk::ClientConfig config;
    config.api_key = "tai-key";
    config.base_url = server_.base_url();
    ::trellion::sdk::ClientHooks hooks;
    hooks.write_line = [this](std::string_view line) { lines_.emplace_back(line); };
    hooks.wait = [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); };
    auto client = ::trellion::sdk::make_trellion_client(std::move(config), std::move(hooks));
    ASSERT_TRUE(client);
    app_.state->tai_api_key->set("tai-key");
    app_.state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client)));
    app_.state->use_trellion->set(true);
  }

  testing::ScopedEnv env_;
  fakes::FakeServer server_;
  testing::AccountShell app_;
  std::vector<std::string> lines_;
  std::vector<long> waits_;
};

TEST(CreditBalanceAnswer, WritesBothFigures) {
  EXPECT_EQ(records::to_text(CreditBalance{120000, 12.0}), R"({"balanceTicks":120000,"balanceUsd":12.0})");
}

TEST_F(CreditBalanceTest, OnlyManagedModeAsks) {
  // A good reply is registered even though no request is expected: a command that did ask would
  // succeed, and both the failure and the empty request log would no longer hold.
  server_.on("GET", kPath, Reply::json(200, R"({"balance_ticks":1,"balance_usd":1.0})"));
  app_.state->tai_api_key->set("tai-key");  // a key alone is not managed mode
  auto reply = app_.invoke("get_credit_balance");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), "Not connected to Trellion AI");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CreditBalanceTest, AnswersTheTwoBalancesUnchanged) {
  go_managed();
  // The 503 is retried after one recorded wait of 500 ms, hence two requests. The ticks lie far
  // below the 32-bit minimum of -2147483648 and stay an integer, the whole number 5 comes out as
  // 5.0, and user_id and extra are dropped.
  server_.on("GET", kPath,
             {Reply::json(503, "busy"),
              Reply::json(200, R"({"user_id":null,"balance_ticks":-25000000000,"balance_usd":5,"extra":1})")});
  auto reply = app_.invoke("get_credit_balance");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"balanceTicks":-25000000000,"balanceUsd":5.0})");
  EXPECT_EQ(waits_, (std::vector<long>{500}));
  const auto requests = server_.requests_to("GET", kPath);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tai-key");
}

TEST_F(CreditBalanceTest, FailuresCarryTheClientsText) {
  go_managed();
  struct Case {
    Reply reply;
    std::string error;
  };
  // The 401 text is built from the code, the message and the id in the header. The two JSON faults
  // are a fractional tick count and a missing balance_usd; just the start of their text is fixed
  // here.
  const Case cases[] = {
      {Reply::json(401, R"({"error":{"code":"unauthorized","message":"bad key"}})").header("X-TAI-Request-Id", "r1"),
       "Balance check failed: tai: 401 unauthorized: bad key (request_id=r1)"},
      {Reply::json(200, R"({"balance_ticks":1.5,"balance_usd":1})"), "Balance check failed: tai: json error: "},
      {Reply::json(200, R"({"balance_ticks":1})"), "Balance check failed: tai: json error: "},
  };
  for (const auto& c : cases) {
    fakes::FakeServer server;
    server_.on("GET", kPath, c.reply);
    auto balance = get_credit_balance(*app_.state);
    ASSERT_FALSE(balance);
    EXPECT_TRUE(balance.error().starts_with(c.error)) << balance.error();
  }
}

}  // namespace
}  // namespace kestrune::commands::billing
