// The built-in template catalogues, called through the headless shell.

#include <gtest/gtest.h>

#include <set>

#include "app/dispatch.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::models {
namespace {

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

nlohmann::ordered_json answer(shell::HeadlessShell& shell, std::string_view command) {
  auto reply = shell.invoke(command);
  EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
  return nlohmann::ordered_json::parse(reply.json);
}

TEST(TemplateCatalogue, ListsEachTableWholeInOrderWithUniqueNames) {
  struct Table {
    const char* command;
    std::size_t size;
    const char* first;
    const char* last;
  };
  const Table tables[] = {
      {"get_text_templates", 16, "joke-code", "roast"},
      {"get_structured_templates", 12, "product-listing", "quiz"},
      {"get_image_templates", 66, "photo", "minimalist"},
      {"get_video_templates", 31, "cinematic-epic", "transition-reveal"},
  };
  auto shell = make_shell();
  for (const auto& table : tables) {
    auto rows = answer(*shell, table.command);
    ASSERT_EQ(rows.size(), table.size) << table.command;
    EXPECT_EQ(rows.front()["name"], table.first) << table.command;
    EXPECT_EQ(rows.back()["name"], table.last) << table.command;
    std::set<std::string> names;
    for (const auto& row : rows) EXPECT_TRUE(names.insert(row["name"]).second) << row["name"];
  }
}

TEST(TemplateCatalogue, WritesTheRecordsFieldsInOrder) {
  auto shell = make_shell();
  auto text = answer(*shell, "get_text_templates");
  EXPECT_EQ(text[9].dump(),
            R"({"name":"tutor","description":"Adaptive teaching","category":"Education","parameters":[)"
            R"({"name":"subject","description":"Subject to teach","defaultValue":"programming","options":[]},)"
            R"({"name":"level","description":"Student level","defaultValue":"beginner",)"
            R"("options":["beginner","intermediate","advanced"]}]})");
  auto structured = answer(*shell, "get_structured_templates");
  EXPECT_EQ(structured[2].dump(),
            R"({"name":"invoice","description":"Invoice with line items, totals, and tax","category":"Business",)"
            R"("schemaName":"invoice","parameters":[{"name":"currency","description":"Currency code",)"
            R"("defaultValue":"USD","options":["USD","EUR","GBP"]}]})");
  auto images = answer(*shell, "get_image_templates");
  EXPECT_EQ(images[7].dump(), R"({"name":"food","description":"Food photography","category":"Food & Restaurant"})");
  auto videos = answer(*shell, "get_video_templates");
  EXPECT_EQ(videos[10].dump(),
            R"({"name":"macro-food","description":"Food macro — textures, drips, steam","category":"Macro"})");
}

TEST(TemplateCatalogue, KeepsEveryDefaultAmongItsOptions) {
  auto shell = make_shell();
  for (const char* command : {"get_text_templates", "get_structured_templates"}) {
    for (const auto& row : answer(*shell, command)) {
      ASSERT_FALSE(row["parameters"].empty()) << row["name"];
      for (const auto& parameter : row["parameters"]) {
        const auto& options = parameter["options"];
        if (options.empty()) continue;  // any value allowed
        EXPECT_NE(std::find(options.begin(), options.end(), parameter["defaultValue"]), options.end())
            << row["name"] << "." << parameter["name"];
      }
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::models
