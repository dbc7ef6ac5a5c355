// The tool lists byte for byte against golden files (one encoded entry per line), and the shape
// facts that hold for the main catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "commands/agent/catalogue/tai_chat_tools.h"
#include "commands/agent/catalogue/catalogue_lists.h"
#include "commands/agent/catalogue/tool_list_encoding.h"
#include "records/records.h"

namespace kestrune::commands::agent::catalogue {
namespace {

// The lists as the application offers them, with its tool table installed.
const bool kInstalled = (app::install_tool_table(), true);

std::vector<std::string> golden_lines(const std::string& file) {
  std::ifstream in(std::string(KESTRUNE_CATALOGUE_GOLDEN) + "/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct SetCase {
  const char* golden;
  std::function<ToolList()> build;
  std::size_t size;
};

const SetCase kSets[] = {
    {"agent_tools.jsonl", build_agent_tools, 59},
    {"task_board_tools.jsonl", task_board_tools, 5},
    {"planning_profile_tools.jsonl", planning_profile_tools, 16},
    {"browser_and_search_tools.jsonl", browser_and_search_tools, 13},
    {"crypto_tools.jsonl", crypto_tools, 2},
    {"trading_agent_tools.jsonl", trading_agent_tools, 11},
    {"cloudflare_pages_agent_tools.jsonl", cloudflare_pages_agent_tools, 8},
};

TEST(ToolCatalogue, EveryEntryOfEverySetMatchesItsGoldenBytes) {
  for (const auto& set : kSets) {
    SCOPED_TRACE(set.golden);
    auto golden = golden_lines(set.golden);
    auto list = set.build();
    ASSERT_EQ(list.size(), set.size);
    ASSERT_EQ(golden.size(), set.size);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].dump(), golden[i]) << "entry " << i + 1;
  }
}

TEST(ToolCatalogue, ListEncodingWritesTheSameBytesAsEachValuesDump) {
  for (const auto& set : kSets) {
    auto list = set.build();
    std::string joined = "[";
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "," : "") + list[i].dump();
    joined += "]";
    EXPECT_EQ(encode_tool_list(list), joined) << set.golden;
  }
  // Escapes, numbers and booleans take nlohmann's form too.
  const ToolList odd = {nlohmann::json{{"a\"b", "line\nbreak\x01"}, {"n", 1.5}, {"t", true}, {"z", nullptr}},
                        nlohmann::json::array({-3, "é"})};
  EXPECT_EQ(encode_tool_list(odd), "[" + odd[0].dump() + "," + odd[1].dump() + "]");
  EXPECT_EQ(encode_tool_list({}), "[]");
}

TEST(ToolCatalogue, ChatStepSetFollowsTheRequestsModels) {
  auto golden = golden_lines("tai_chat_tools.jsonl");
  ASSERT_EQ(golden.size(), 9u);
  struct Case {
    std::optional<std::string> image, video;
    std::vector<std::size_t> lines;
  };
  const std::vector<std::size_t> fixed = {0, 1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {std::nullopt, std::nullopt, fixed},
      {std::string(), std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7}},  // present but empty still counts
      {std::nullopt, "grok-video", {0, 1, 2, 3, 4, 5, 6, 8}},
      {"img", "vid", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    auto tools = tai_chat_tools(c.image, c.video);
    ASSERT_EQ(tools.size(), c.lines.size());
    for (std::size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(records::to_text(tools[i]), golden[c.lines[i]]);
  }
}

TEST(ToolCatalogue, MainCatalogueShapeCounts) {
  auto list = build_agent_tools();
  ASSERT_EQ(list.size(), 59u);
  EXPECT_EQ(list[0].dump(), R"({"type":"code_execution"})");
  EXPECT_EQ(list[1].dump(), R"({"type":"web_search"})");
  std::map<std::string, int> types;
  std::set<std::string> names;
  int parameters = 0, with_required = 0, empty_required = 0, empty_properties = 0;
  for (std::size_t i = 2; i < list.size(); ++i) {
    const auto& schema = list[i]["parameters"];
    names.insert(list[i]["name"].get<std::string>());
    if (schema.contains("required")) {
      ++with_required;
      if (schema["required"].empty()) ++empty_required;
    }
    if (schema["properties"].empty()) ++empty_properties;
    for (const auto& [name, param] : schema["properties"].items()) {
      ++parameters;
      ++types[param["type"].get<std::string>()];
    }
  }
  EXPECT_EQ(names.size(), 57u);
  EXPECT_EQ(with_required, 52);
  EXPECT_EQ(empty_required, 4);
  EXPECT_EQ(empty_properties, 4);
  EXPECT_EQ(parameters, 150);
  EXPECT_EQ(types, (std::map<std::string, int>{
                       {"string", 99}, {"integer", 24}, {"array", 18}, {"boolean", 7}, {"number", 1}, {"object", 1}}));
}

TEST(ToolCatalogue, TextsKeepTheirBytes) {
  auto list = build_agent_tools();
  auto find = [&](std::string_view name) -> const nlohmann::json& {
    for (const auto& tool : list)
      if (tool.value("name", "") == name) return tool;
    throw std::runtime_error("missing tool");
  };
  struct Case {
    std::string_view tool;
    std::string_view parameter;  // empty: the tool's own description
    std::size_t bytes;
  };
  const Case cases[] = {{"edit_file", "", 311},           {"replace_lines", "", 452},
                        {"move_to_trash", "", 214},       {"edit_file", "search", 112},
                        {"create_build_script", "", 204}, {"take_screenshot", "", 194},
                        {"take_screenshot", "url", 57},   {"cloud_sync_file", "", 259},
                        {"execute_code", "", 80},         {"graph_context", "function_id", 65},
                        {"graph_stats", "namespace", 41}};
  for (const auto& c : cases) {
    const auto& tool = find(c.tool);
    const auto& text = c.parameter.empty() ? tool["description"]
                                           : tool["parameters"]["properties"][std::string(c.parameter)]["description"];
    EXPECT_EQ(text.get<std::string>().size(), c.bytes) << c.tool << " " << c.parameter;
  }
  auto spawn = find("spawn_sub_agent").dump();
  auto description = spawn.substr(0, spawn.find(R"(","name")"));
  std::size_t newlines = 0, quotes = 0;
  for (std::size_t at = 0; (at = description.find("\\n", at)) != std::string::npos; ++at) ++newlines;
  for (std::size_t at = 0; (at = description.find("\\\"", at)) != std::string::npos; ++at) ++quotes;
  EXPECT_EQ(newlines, 5u);
  EXPECT_EQ(quotes, 8u);
  EXPECT_NE(find("assemble_video").dump().find("1920×1080"), std::string::npos);
}

TEST(ToolCatalogue, EachCallBuildsAnIndependentList) {
  auto first = build_agent_tools();
  auto second = build_agent_tools();
  ASSERT_EQ(first, second);
  first[2]["name"] = "changed";
  first.pop_back();
  EXPECT_EQ(second[2]["name"], "read_file");
  EXPECT_EQ(second.size(), 59u);
  auto tasks = task_board_tools();
  tasks[0]["description"] = "x";
  EXPECT_EQ(planning_profile_tools()[11]["name"], "task_create");
  EXPECT_NE(planning_profile_tools()[11]["description"], "x");
}

}  // namespace
}  // namespace kestrune::commands::agent::catalogue
