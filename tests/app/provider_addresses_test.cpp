// The providers' base addresses come from the environment when set, without a trailing slash, and
// keep their public defaults otherwise.

#include "app/provider_addresses.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "commands/embed/embed_endpoints.h"
#include "commands/fim/fim_complete.h"
#include "commands/web_search/web_search_endpoints.h"
#include "tool_ai_search/ai_search.h"
#include "tool_text_gen/text_gen.h"

namespace kestrune::app {
namespace {

TEST(ProviderAddresses, EnvironmentReplacesDefaultsAndUnsetKeepsThem) {
  ::setenv("KESTRUNE_GEMINI_BASE_URL", "http://127.0.0.1:9001/", 1);
  ::setenv("KESTRUNE_XAI_BASE_URL", "http://127.0.0.1:9002", 1);
  ::setenv("KESTRUNE_FIM_BASE_URL", "http://127.0.0.1:9003//", 1);
  ::setenv("KESTRUNE_OPENAI_BASE_URL", "", 1);  // empty: the default stays
  ::setenv("KESTRUNE_BRAVE_BASE_URL", "http://127.0.0.1:9004/", 1);
  ::unsetenv("KESTRUNE_TRELLION_AI_BASE_URL");
  apply_provider_addresses_from_environment();

  const auto embed = commands::embed::embed_endpoints();
  EXPECT_EQ(embed.gemini, "http://127.0.0.1:9001");
  EXPECT_EQ(embed.xai, "http://127.0.0.1:9002");
  EXPECT_EQ(embed.openai, "https://api.openai.com");
  EXPECT_EQ(embed.maker_ai_service, "https://api.trellion.ai");
  EXPECT_EQ(text_gen::endpoints().gemini, "http://127.0.0.1:9001");
  EXPECT_EQ(text_gen::endpoints().openai, "https://api.openai.com");
  EXPECT_EQ(tool_ai_search::default_base_url(), "http://127.0.0.1:9002");
  EXPECT_EQ(commands::fim::fim_base_url(), "http://127.0.0.1:9003");
  const auto web = commands::web_search::endpoints();
  EXPECT_EQ(web.brave, "http://127.0.0.1:9004");
  EXPECT_EQ(web.gemini, "http://127.0.0.1:9001");
  EXPECT_EQ(web.maker, "https://api.trellion.ai");
}

}  // namespace
}  // namespace kestrune::app
