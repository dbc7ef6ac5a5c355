#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "support/scoped_env.h"
#include "trellion/sdk/client.h"

namespace kestrune::commands::keys {
namespace {

using nlohmann::json;

// Every provider and managed-mode variable cleared, so a test starts from a known state.
class KeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XAI_API_KEY", "XAI_MANAGEMENT_KEY", "OPENAI_API_KEY", "ANTHROPIC_API_KEY",
                             "GEMINI_API_KEY", "GENAI_API_KEY", "DEEPSEEK_API_KEY", "ALPACA_API_KEY",
                             "ALPACA_API_SECRET", "GITHUB_TOKEN", "BRAVE_SEARCH_API_KEY", "JOPLIN_API_TOKEN",
                             "CLOUDFLARE_API_TOKEN", "CLOUDFLARE_ACCOUNT_ID", "TAI_API_KEY"}) {
      env_.unset(name);
    }
    app_ = testing::make_account_shell();
  }
  json status() {
    auto reply = app_.invoke("get_api_key_status");
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  void set(const std::string& provider, const std::string& key) {
    auto reply = app_.invoke("set_api_key", {{"provider", provider}, {"key", key}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, "null");
  }

  testing::ScopedEnv env_;
  testing::AccountShell app_;
};

TEST_F(KeyCommands, FreshStartReportsNothing) {
  const json answer = status();
  ASSERT_EQ(answer.size(), 17u);
  for (const auto& [name, value] : answer.items()) EXPECT_EQ(value, false) << name;
}

TEST_F(KeyCommands, EveryProviderNameFillsItsOwnSlot) {
  const std::vector<std::pair<std::string, runtime::TextSlot state::AppState::*>> slots = {
      {"xai", &state::AppState::xai_api_key},
      {"xai_management", &state::AppState::xai_management_key},
      {"openai", &state::AppState::openai_api_key},
      {"anthropic", &state::AppState::anthropic_api_key},
      {"gemini", &state::AppState::gemini_api_key},
      {"deepseek", &state::AppState::deepseek_api_key},
      {"alpaca", &state::AppState::alpaca_api_key},
      {"alpaca_secret", &state::AppState::alpaca_api_secret},
      {"github", &state::AppState::github_token},
      {"brave_search", &state::AppState::brave_search_api_key},
      {"joplin", &state::AppState::joplin_api_token},
      {"cloudflare_token", &state::AppState::cloudflare_api_token},
      {"cloudflare_account", &state::AppState::cloudflare_account_id},
  };
  for (const auto& [provider, slot] : slots) {
    SCOPED_TRACE(provider);
    set(provider, "key-" + provider);
    EXPECT_EQ(((*app_.state).*slot)->get(), "key-" + provider);
    EXPECT_EQ(status()[provider], true);
    ASSERT_TRUE(app_.invoke("clear_api_key", {{"provider", provider}}).ok);
    EXPECT_EQ(((*app_.state).*slot)->get(), std::nullopt);
    EXPECT_EQ(status()[provider], false);
  }
}

TEST_F(KeyCommands, UnknownNamesAreRefusedExactly) {
  for (const std::string provider : {"OpenAI", " openai", "openai ", "", "trellion2"}) {
    auto reply = app_.invoke("set_api_key", {{"provider", provider}, {"key", "k"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json), "Unknown provider: " + provider);
    auto cleared = app_.invoke("clear_api_key", {{"provider", provider}});
    EXPECT_EQ(json::parse(cleared.json), "Unknown provider: " + provider);
  }
  EXPECT_EQ(app_.state->openai_api_key->get(), std::nullopt);
  auto missing = app_.invoke("set_api_key", {{"provider", "openai"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(json::parse(missing.json), "invalid args `key` for command `set_api_key`: command set_api_key missing required key key");
}

TEST_F(KeyCommands, EmptyKeysCountAsPresentAndTheLastOneWins) {
  set("openai", "");
  EXPECT_EQ(status()["openai"], true);
  set("openai", "first");
  set("openai", "second");
  EXPECT_EQ(app_.state->openai_api_key->get(), "second");
  EXPECT_TRUE(app_.invoke("clear_api_key", {{"provider", "openai"}}).ok);
  EXPECT_TRUE(app_.invoke("clear_api_key", {{"provider", "openai"}}).ok) << "clearing twice is no error";
}

// The client a stored key builds follows the service's address setting, as every other client does.
TEST_F(KeyCommands, TheMakersClientUsesTheServiceAddressSetting) {
  const struct {
    const char* setting;
    std::string address;
  } cases[] = {{nullptr, "https://api.trellion.ai"},
               {"", "https://api.trellion.ai"},
               {"http://127.0.0.1:9/relay/", "http://127.0.0.1:9/relay"}};
  for (const auto& c : cases) {
    if (c.setting) env_.set("KESTRUNE_TRELLION_AI_BASE_URL", c.setting);
    else env_.unset("KESTRUNE_TRELLION_AI_BASE_URL");
    set("trellion", "tai-key");
    ASSERT_TRUE(app_.state->trellion_client->get());
    EXPECT_EQ(app_.state->trellion_client->get()->base_url(), c.address) << (c.setting ? c.setting : "unset");
  }
}

TEST_F(KeyCommands, ManagedModeNeedsTheSwitchAndTheMakersKey) {
  set("proxy", "tai-key");
  json s = status();
  EXPECT_EQ(s["trellion"], true);
  EXPECT_EQ(s["proxy"], true);
  EXPECT_EQ(s["use_trellion"], false) << "storing the key leaves the switch off";
  EXPECT_EQ(s["openai"], false);
  ASSERT_TRUE(app_.state->trellion_client->get());

  ASSERT_TRUE(app_.invoke("set_use_trellion", {{"enabled", true}}).ok);
  s = status();
  for (const char* provider : {"xai", "openai", "anthropic", "gemini", "deepseek"}) EXPECT_EQ(s[provider], true) << provider;
  EXPECT_EQ(s["use_proxy"], true);
  EXPECT_EQ(s["xai_management"], false);
  EXPECT_EQ(s["github"], false);

  const auto first_client = app_.state->trellion_client->get();
  set("trellion", "tai-key-2");
  EXPECT_NE(app_.state->trellion_client->get(), first_client) << "each key gets a fresh client";

  ASSERT_TRUE(app_.invoke("clear_api_key", {{"provider", "trellion"}}).ok);
  EXPECT_FALSE(app_.state->tai_api_key->get());
  EXPECT_FALSE(app_.state->trellion_client->get());
  EXPECT_FALSE(app_.state->use_trellion->get()) << "clearing the maker's key ends managed mode";

  ASSERT_TRUE(app_.invoke("set_use_proxy", {{"enabled", true}}).ok);
  s = status();
  EXPECT_EQ(s["use_trellion"], true);
  EXPECT_EQ(s["trellion"], false);
  EXPECT_EQ(s["openai"], false) << "the switch alone is not managed mode";
}

TEST_F(KeyCommands, AMakersKeyNoHeaderCanCarryChangesNothing) {
  set("trellion", "good");
  auto reply = app_.invoke("set_api_key", {{"provider", "trellion"}, {"key", "bad\nkey"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json.find("bad"), std::string::npos) << "the refusal never shows the key: " << reply.json;
  EXPECT_EQ(app_.state->tai_api_key->get(), "good");
}

TEST_F(KeyCommands, NoAnswerOrEventEverCarriesAKey) {
  set("anthropic", "sk-ant-SECRET");
  set("trellion", "tai-SECRET");
  ASSERT_TRUE(app_.invoke("set_use_trellion", {{"enabled", true}}).ok);
  EXPECT_EQ(app_.invoke("get_api_key_status").json.find("SECRET"), std::string::npos);
  for (const auto& event : app_.shell->events()) EXPECT_EQ(event.payload_json.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::commands::keys
