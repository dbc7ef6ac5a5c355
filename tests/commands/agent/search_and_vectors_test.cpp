// Tables for the shared pieces other areas reuse: the model's text of a web result list, the
// query cleaning, one embedded word's JSON form and the embedding client's defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/agent_conversions.h"
#include "commands/chat/search_query.h"
#include "commands/embed/embed_records.h"
#include "db/embeddings.h"
#include "records/records.h"

namespace kestrune::commands::agent {
namespace {

TEST(SearchResults, NumberedBlocksWithAtMostThreeSnippets) {
  EXPECT_EQ(format_search_results({}), "No results found.");
  std::vector<WebSearchResult> results{
      {"One", "https://one.test", "first", std::vector<std::string>{"a", "b", "c", "d", "e"}},
      {"Two", "https://two.test", "second", std::vector<std::string>{}},
      {"Three", "https://three.test", "third", std::nullopt}};
  EXPECT_EQ(format_search_results(results),
            "1. **One**\n   https://one.test\n   first\n   a\n   b\n   c\n\n"
            "2. **Two**\n   https://two.test\n   second\n\n"
            "3. **Three**\n   https://three.test\n   third");
  EXPECT_EQ(records::to_text(results[2]), R"({"title":"Three","url":"https://three.test","description":"third"})");
}

TEST(SearchResults, QueriesLoseTheirYears) {
  struct Case {
    const char* query;
    const char* cleaned;
  } cases[] = {{"best laptops in 2025", "best laptops"},
               {"news (2024) today", "news today"},
               {"prices as of 2023", "prices"},
               {"windows 2019 drivers", "windows 2019 drivers"},
               {"release2024 notes", "release2024 notes"},
               {"2026", ""},
               {"  spaced \t out  ", "spaced out"}};
  for (const auto& c : cases) EXPECT_EQ(chat::normalize_whitespace(c.query), c.cleaned) << c.query;
}

TEST(WordVectors, ShortestFloatsAndNullForNonFinite) {
  embed::WordEmbedding word{"cat", {0.1f, -2.5f, std::numeric_limits<float>::quiet_NaN()}};
  EXPECT_EQ(records::to_text(word), R"({"word":"cat","vector":[0.1,-2.5,null]})");
  EXPECT_EQ(records::to_text(embed::WordEmbedding{"x", {}}), R"({"word":"x","vector":[]})");
}

TEST(EmbeddingDefaults, TheLocalServerAndProgram) {
  db::EmbeddingConfig defaults;
  EXPECT_EQ(defaults.cli_path, "vecturn");
  EXPECT_EQ(defaults.model, "models/all-mpnet-base-v2-optimum");
  EXPECT_EQ(defaults.server_url, "http://127.0.0.1:8585");
  EXPECT_FALSE(defaults.use_gpu);
}

}  // namespace
}  // namespace kestrune::commands::agent
