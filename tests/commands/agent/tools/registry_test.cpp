// The tool registry listing: counts, texts and the link between presets and tools.
#include "commands/agent/tools/registry.h"

#include "app/tool_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kestrune::commands::agent::tools {
namespace {

// The listing as the page receives it.
nlohmann::json listing_json() {
  // The registry takes its rows from the installed table, so this comes first; installing again
  // changes nothing, which lets each test call it.
  app::install_tool_table();
  return nlohmann::json::parse(records::to_text(registry()));
}

TEST(ToolRegistry, HasItsToolsPresetsAndCategories) {
  const auto listing = listing_json();
  // The counts are asserted, not just expected, because the loops below index the presets and pair
  // them with a fixed array of six sizes.
  ASSERT_EQ(listing.size(), 3u);
  const auto& tools = listing["tools"];
  const auto& presets = listing["presets"];
  const auto& categories = listing["categories"];
  ASSERT_EQ(tools.size(), 96u);
  ASSERT_EQ(presets.size(), 6u);
  ASSERT_EQ(categories.size(), 16u);
  std::set<std::string> names, category_ids;
  std::map<std::string, int> permissions;
  for (const auto& tool : tools) {
    EXPECT_TRUE(names.insert(tool["name"].get<std::string>()).second) << tool;
    ++permissions[tool["permission"].get<std::string>()];
  }
  // The three classes add up to the 96 tools: 58 + 30 + 8. A new tool changes the total and one of
  // these.
  EXPECT_EQ(permissions, (std::map<std::string, int>{{"allowed", 58}, {"needs_approval", 30}, {"sandbox_only", 8}}));
  for (const auto& category : categories) category_ids.insert(category["id"].get<std::string>());
  for (const auto& tool : tools) {
    auto category = tool["category"].get<std::string>();
    bool listed = category_ids.contains(category);
    // The check works both ways: a tool of these three groups must have no category entry, and a
    // tool of any other group must have one.
    EXPECT_EQ(listed, category != "rag" && category != "cloudflare" && category != "notes") << tool;
  }
  // The first preset is the full one: its empty list stands for all tools, not for none.
  EXPECT_TRUE(presets[0]["tools"].empty());
  // Sizes go by position, so moving a preset fails here as well as resizing one. Its names must
  // also be registry tools, without repeats.
  const std::size_t sizes[] = {0, 28, 25, 14, 20, 22};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i]["tools"].size(), sizes[i]);
    std::set<std::string> seen;
    for (const auto& name : presets[i]["tools"]) {
      EXPECT_TRUE(names.contains(name.get<std::string>())) << name;
      EXPECT_TRUE(seen.insert(name.get<std::string>()).second) << name;
    }
  }
}

TEST(ToolRegistry, EncodesItsTextsExactly) {
  app::install_tool_table();
  const std::string text = records::to_text(registry());
  EXPECT_EQ(text, records::to_text(registry()));
  // Keys come out in alphabetical order, so "categories" opens the text.
  EXPECT_TRUE(text.starts_with(R"({"categories":[{"id":"file_ops","label":"File Operations"},)"));
  // The closing bracket after "document" pins it as the last category, and the preset fragment
  // pins the empty tools list as [] in the text.
  for (auto fragment :
       {R"({"id":"code","label":"Code & Execution"})", R"({"id":"document","label":"Document"}])",
        R"({"category":"file_ops","label":"Read File","name":"read_file","permission":"allowed"})",
        R"("label":"Spawn Sub-Agent")", R"("label":"Move to Trash")", R"("label":"Upload to RAG")",
        R"({"description":"All tools enabled — maximum capability","id":"full","label":"Full Power","tools":[]})",
        R"("description":"No writes, no execution — safe observation only","id":"read-only")",
        R"("permission":"needs_approval")", R"("permission":"sandbox_only")"})
    EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
  // No rows must still encode as an empty array, where a default JSON value would give null.
  EXPECT_EQ(records::to_text(registry_tools_json({})), "[]");
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
