/*
 * Checks what AppState::create() makes of the environment: which key slots are filled, whether
 * managed mode starts on, and the defaults of a fresh state. Each test first sets its variables
 * through Environment and only then creates the state, because the keys are read at creation. The
 * Environment object has to come first for that reason.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrune::state {
namespace {

// Sets the environment for one test and restores it afterwards.
class Environment {
 public:
  // Clears all the listed names before setting any, so a key from the machine cannot leak into a
  // case.
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : kNames) unsetenv(name);
    for (auto [name, value] : values) setenv(name, value, 1);
  }
  ~Environment() {
    for (const char* name : kNames) unsetenv(name);
  }

 private:
  // A variable that a test sets must be listed here, or it stays set after the test.
  static constexpr const char* kNames[] = {"XAI_API_KEY", "TAI_API_KEY", "GEMINI_API_KEY",
                                           "GENAI_API_KEY", "OPENAI_API_KEY"};
};

// The switch is on only when the maker's key is set and no usable xAI key is.
TEST(AppState, ManagedServiceSwitchFollowsTheKeys) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> env;
    bool use_trellion;
  };
  const Case cases[] = {
      {{{"XAI_API_KEY", "x"}, {"TAI_API_KEY", "t"}}, false},
      {{{"TAI_API_KEY", "t"}}, true},
      {{{"TAI_API_KEY", ""}}, true},  // an empty value counts as set
      {{{"XAI_API_KEY", "x"}}, false},
      {{{"TAI_API_KEY", "t"}, {"XAI_API_KEY", "\xff"}}, true},  // invalid UTF-8 counts as unset
      {{}, false},
  };
  for (const auto& c : cases) {
    Environment env(c.env);
    auto state = AppState::create();
    EXPECT_EQ(state->use_trellion->get(), c.use_trellion);
  }
}

TEST(AppState, KeySlotsHoldUsableValuesOnly) {
  // In "\xc3\x28" the first byte announces a two-byte character, but 0x28 is no continuation byte.
  // The unusable GEMINI_API_KEY makes its slot fall back to GENAI_API_KEY.
  Environment env({{"OPENAI_API_KEY", "sk-\xc3\x28"}, {"GEMINI_API_KEY", "\xed\xa0\x80"},
                   {"GENAI_API_KEY", "genai"}, {"XAI_API_KEY", ""}});
  auto state = AppState::create();
  EXPECT_EQ(state->openai_api_key->get(), std::nullopt);
  EXPECT_EQ(state->gemini_api_key->get(), "genai");  // surrogate bytes are not UTF-8
  EXPECT_EQ(state->xai_api_key->get(), "");
  EXPECT_EQ(state->anthropic_api_key->get(), std::nullopt);
}

TEST(AppState, FreshStateDefaults) {
  Environment env({{"GEMINI_API_KEY", "g"}, {"GENAI_API_KEY", "genai"}});
  auto state = AppState::create();
  // When both names hold usable values, GEMINI_API_KEY wins.
  EXPECT_EQ(state->gemini_api_key->get(), "g");
  EXPECT_TRUE(state->trading_paper->get());
  EXPECT_FALSE(state->brivel_connected->get());
  EXPECT_EQ(state->permission_channel->mode(), PermissionMode::trust_session);
  EXPECT_FALSE(state->generation_cancelled->load());
  EXPECT_EQ(state->sandbox_path->get(), std::nullopt);
}

}  // namespace
}  // namespace kestrune::state
