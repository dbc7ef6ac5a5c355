// get_tool_docs: pages of the guide cache by name, nothing outside the guide folder.
#include "commands/agent/executor_tools/service_tool_table.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

std::string missing(const std::string& page) {
  return "Guide cache not found for '" + page +
         "'. The cache syncs automatically in the background on app startup (24h TTL). Try restarting the app, or "
         "call get_tool_docs() with no args for the index.";
}

TEST(ExecutorToolDocs, PagesByName) {
  testing::TempFolder base;
  base.write(".kestrune/guide/index.json", R"({"pages":[]})");
  base.write(".kestrune/guide/image-gen.json", R"({"image":1})");
  base.write(".kestrune/guide/Graph.json", R"({"G":1})");
  base.write("secret.json", "{}");
  const std::optional<std::string> folder = base.str();
  struct Case {
    nlohmann::json arguments;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {nlohmann::json::object(), R"({"pages":[]})"},
      {{{"category", nullptr}}, R"({"pages":[]})"},
      {{{"category", 7}}, R"({"pages":[]})"},
      {{{"category", "image_gen"}}, R"({"image":1})"},
      {{{"category", "image-gen"}}, R"({"image":1})"},
      {{{"category", "Graph"}}, R"({"G":1})"},
      {{{"category", "graph"}}, missing("graph")},
      {{{"category", ""}}, missing("")},
      {{{"category", "../../secret"}}, missing("../../secret")},
      {{{"category", ".."}}, missing("..")},
      {nlohmann::json::array({"image_gen"}), R"({"image":1})"},
      {nlohmann::json::array({nullptr}), R"({"pages":[]})"},
      {nlohmann::json::array(), R"({"pages":[]})"},
      {nlohmann::json::array({"image_gen", 1}), R"({"pages":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_docs_page(c.arguments, folder), c.answer) << c.arguments;
  EXPECT_EQ(tool_docs_page(nlohmann::json::object(), std::nullopt), "App data directory not available.");
}

TEST(ExecutorToolDocs, RegistersAsADedicatedHandler) {
  tools::ToolExecutor executor;
  tools::ToolRouter router(executor);
  EXPECT_TRUE(router.add_tools(kServiceAgentTools));
  EXPECT_FALSE(router.add_tools(kServiceAgentTools));
  EXPECT_EQ(router.dispatch("get_tool_docs", {}, tools::ToolCallContext{}), "App data directory not available.");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
