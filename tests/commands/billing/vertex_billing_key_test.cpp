/*
 * Walks one state through the combinations of switch and key, showing that billing credentials
 * exist only while both are set.
 */
#include <gtest/gtest.h>

#include "commands/billing/vertex_billing.h"
#include "support/scoped_env.h"

namespace kestrune::commands::billing {
namespace {

TEST(VertexBillingKey, OnlyInManagedModeWithTheMakersKey) {
  testing::ScopedEnv env;
  env.unset("TAI_API_KEY").unset("XAI_API_KEY");
  auto state = state::AppState::create();
  EXPECT_FALSE(vertex_billing_key(*state));
  state->use_trellion->set(true);
  EXPECT_FALSE(vertex_billing_key(*state)) << "switch on without a key";
  state->tai_api_key->set("tai-key");
  auto credentials = vertex_billing_key(*state);
  // No client was put in the state, so the key and the switch are enough; the base URL comes
  // without being set here.
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->api_key, "tai-key");
  EXPECT_EQ(credentials->base_url, "https://api.trellion.ai");
  state->use_trellion->set(false);
  EXPECT_FALSE(vertex_billing_key(*state)) << "key without the switch";
}

}  // namespace
}  // namespace kestrune::commands::billing
