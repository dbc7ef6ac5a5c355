// Routing between the maker's service and xAI, and the client handed to callers.

#include "state/accessors.h"

#include "state/maker_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "trellion/sdk/net_transport.h"

namespace kestrune::state {
namespace {

// Builds a state whose keys, mode and client come from the arguments alone. The variables are
// cleared before create(), which reads them, so keys set on the machine cannot fill the slots or
// build a client.
std::shared_ptr<AppState> state_with(std::optional<std::string> xai, std::optional<std::string> tai, bool managed,
                                     bool with_client) {
  for (const char* name : {"XAI_API_KEY", "TAI_API_KEY"}) unsetenv(name);
  auto state = AppState::create();
  state->xai_api_key->set(std::move(xai));
  state->tai_api_key->set(tai);
  state->use_trellion->set(managed);
  if (with_client) {
    // tai is still needed here, so it was copied into its slot above while xai was moved. value()
    // throws if the client cannot be made, which ends the test.
    state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(
        ::trellion::sdk::make_trellion_client(tai.value_or("")).value()));
  }
  return state;
}

// The address expected while KESTRUNE_TRELLION_AI_BASE_URL is unset or empty.
const std::string tai_url(::trellion::sdk::default_base_url);
const std::string xai_url(xai_base_url);
const std::string no_xai = "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key";

// In managed mode a maker's key wins and the xAI key is the fallback; outside it the maker's key
// is ignored. The direct lookup looks at the xAI key only, so with just "t" set it fails although
// routing succeeds.
TEST(StateAccessors, RouteBetweenTheMakersServiceAndXai) {
  struct Case {
    std::optional<std::string> xai, tai;
    bool managed;
    std::expected<Credentials, std::string> routed;
    std::expected<Credentials, std::string> direct;
  };
  const std::vector<Case> cases = {
      {"x", "t", true, Credentials{"t", tai_url}, Credentials{"x", xai_url}},
      {std::nullopt, "t", true, Credentials{"t", tai_url}, std::unexpected(no_xai)},
      {"x", std::nullopt, true, Credentials{"x", xai_url}, Credentials{"x", xai_url}},
      {std::nullopt, std::nullopt, true, std::unexpected(no_xai), std::unexpected(no_xai)},
      {"x", "t", false, Credentials{"x", xai_url}, Credentials{"x", xai_url}},
      {"", "", true, Credentials{"", tai_url}, Credentials{"", xai_url}},  // empty keys count as present
  };
  for (const auto& c : cases) {
    // No client is stored, so the routing is shown to depend on the key slots and the switch
    // alone.
    auto state = state_with(c.xai, c.tai, c.managed, false);
    EXPECT_EQ(xai_or_trellion_credentials(*state), c.routed);
    EXPECT_EQ(xai_credentials(*state), c.direct);
  }
}

TEST(StateAccessors, HandOutTheClientOnlyInManagedMode) {
  // Both the managed switch and a stored client are needed; the next two lines take away one each.
  EXPECT_TRUE(active_trellion_client(*state_with(std::nullopt, "t", true, true)));
  EXPECT_FALSE(active_trellion_client(*state_with(std::nullopt, "t", false, true)));
  EXPECT_FALSE(active_trellion_client(*state_with(std::nullopt, "t", true, false)));

  auto state = state_with(std::nullopt, "old", true, true);
  auto held = active_trellion_client(*state);
  // Replaces the stored pointer and leaves the old client object as it was, so work already
  // holding it goes on undisturbed.
  state->trellion_client->set(
      std::make_shared<const ::trellion::sdk::TrellionClient>(::trellion::sdk::make_trellion_client("new").value()));
  EXPECT_EQ(held->authorization(), "Bearer old");  // a copy taken earlier keeps its key
  EXPECT_EQ(active_trellion_client(*state)->authorization(), "Bearer new");
}

TEST(StateAccessors, BuildTheClientFromTheEnvironment) {
  unsetenv("XAI_API_KEY");
  setenv("TAI_API_KEY", "sk-tai", 1);
  auto built = AppState::create();
  ASSERT_TRUE(built->trellion_client->get());
  EXPECT_EQ(built->trellion_client->get()->authorization(), "Bearer sk-tai");

  // The key becomes part of an Authorization header, whose value cannot contain a line break, so
  // no client can be made from it.
  setenv("TAI_API_KEY", "bad\nkey", 1);
  EXPECT_FALSE(AppState::create()->trellion_client->get());  // start-up goes on without a client
  unsetenv("TAI_API_KEY");
  EXPECT_FALSE(AppState::create()->trellion_client->get());
}

// One setting aims every client of the maker's service: the client built at start, the routed
// credentials and any client made later.
TEST(StateAccessors, TheMakersServiceAddressIsOneSetting) {
  // Trailing slashes are dropped, however many: "base//" becomes "base". An empty setting counts
  // as unset.
  const struct {
    const char* setting;
    std::string address;
  } cases[] = {{nullptr, tai_url}, {"", tai_url}, {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
               {"http://relay.test/base//", "http://relay.test/base"}};
  // With only the maker's key set, the new state starts in managed mode, which the routed
  // credentials below rely on.
  unsetenv("XAI_API_KEY");
  setenv("TAI_API_KEY", "sk-tai", 1);
  for (const auto& c : cases) {
    if (c.setting) setenv("KESTRUNE_TRELLION_AI_BASE_URL", c.setting, 1);
    else unsetenv("KESTRUNE_TRELLION_AI_BASE_URL");
    // A std::string must not be built from a null pointer, so the unset case gets a name of its
    // own.
    const std::string name = c.setting ? c.setting : "unset";
    EXPECT_EQ(maker_service_base_url(), c.address) << name;
    auto built = AppState::create();
    ASSERT_TRUE(built->trellion_client->get()) << name;
    EXPECT_EQ(built->trellion_client->get()->base_url(), c.address) << name;
    EXPECT_EQ(xai_or_trellion_credentials(*built), (Credentials{"sk-tai", c.address})) << name;
    EXPECT_EQ(make_maker_client("k")->base_url(), c.address) << name;
  }
  // The environment belongs to the whole process, so a leftover address would reach later tests
  // that expect the default.
  unsetenv("KESTRUNE_TRELLION_AI_BASE_URL");
  unsetenv("TAI_API_KEY");
}

TEST(StateAccessors, RemovingAPendingTransferWakesItsWaiter) {
  auto state = AppState::create();
  TransferResponder responder;
  // The future has to be taken before the responder is moved into the map.
  auto waiter = responder.get_future();
  state->pending_transfers->entries.emplace("t-1", std::move(responder));

  // Removing an unknown id does nothing and leaves the other entries alone.
  remove_pending_transfer(state->pending_transfers, "absent");
  EXPECT_EQ(state->pending_transfers->entries.size(), 1u);
  remove_pending_transfer(state->pending_transfers, "t-1");
  EXPECT_TRUE(state->pending_transfers->entries.empty());
  // Erasing the entry destroys the responder without a value, which breaks the promise: get()
  // throws at once instead of blocking for ever.
  EXPECT_THROW(waiter.get(), std::future_error);
}

}  // namespace
}  // namespace kestrune::state
