// Each agent tool's name is written in several lists: the registry listing with its permission
// class, the guard's allow and ask lists, the approval texts, the router's table and the
// executor's groups. These cases hold the lists together, so a tool added to one and forgotten in
// another fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "app/tool_table.h"
#include "commands/agent/tools/registry_tables.h"
#include "commands/permissions/approval_text.h"
#include "commands/permissions/tool_guards.h"
#include "tools/executor.h"
#include "tools/router.h"

namespace kestrune::commands::agent::tools {
namespace {

// The run drives these itself; neither the router nor the executor answers them.
constexpr std::string_view kRunTools[] = {"computer_use", "spawn_sub_agent"};
// The browser tools that only run in the sandbox: the guard lets the reading ones through and
// asks for the ones that act on the page.
constexpr std::string_view kSandboxReaders[] = {"browser_navigate", "browser_screenshot", "browser_wait",
                                                "browser_close", "browser_back"};
// Tools that ask and show the generic question, "Execute tool: {name}", with the raw arguments.
constexpr std::string_view kGenericQuestion[] = {"assemble_video", "rag_upload_file",  "rag_delete_corpus",
                                                 "cf_scaffold_site", "cf_customize_site", "cf_deploy_site",
                                                 "cf_delete_project", "browser_evaluate", "joplin_save_note",
                                                 "computer_use"};

// The lists as the application runs them, with its tool table installed.
const bool kInstalled = (app::install_tool_table(), true);

bool among(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

bool answered(std::string_view name) {
  const auto named = [&](const RouteEntry& route) { return route.name == name; };
  const auto prefixed = [&](const RouteEntry& route) { return name.starts_with(route.name); };
  return std::ranges::any_of(exact_routes(), named) || std::ranges::any_of(family_routes(), prefixed) ||
         is_first_group_name(name);
}

bool asks(std::string_view name) {
  return std::holds_alternative<permissions::Ask>(permissions::classify_tool_call(name, "{}", false));
}
bool allows(std::string_view name) {
  return std::holds_alternative<permissions::Allow>(permissions::classify_tool_call(name, "{}", false));
}

TEST(ToolLists, EveryRegistryToolIsListedOnceAndAnswered) {
  std::set<std::string_view> seen;
  for (const auto& tool : registry_rows()) {
    EXPECT_TRUE(seen.insert(tool.name).second) << tool.name;
    EXPECT_EQ(answered(tool.name), !among(kRunTools, tool.name)) << tool.name;
  }
  for (auto name : kRunTools) EXPECT_TRUE(seen.contains(name)) << name;
}

TEST(ToolLists, TheGuardAsksExactlyWhereTheRegistrySaysApproval) {
  for (const auto& tool : registry_rows()) {
    switch (tool.permission) {
      case ToolPermission::allowed:
        EXPECT_TRUE(allows(tool.name)) << tool.name;
        break;
      case ToolPermission::needs_approval:
        EXPECT_TRUE(asks(tool.name)) << tool.name;
        break;
      case ToolPermission::sandbox_only:
        EXPECT_TRUE(tool.name.starts_with("browser_")) << tool.name;
        EXPECT_EQ(allows(tool.name), among(kSandboxReaders, tool.name)) << tool.name;
        EXPECT_EQ(asks(tool.name), !among(kSandboxReaders, tool.name)) << tool.name;
        break;
    }
  }
}

TEST(ToolLists, EveryAskedToolHasItsOwnQuestionButTheGenericOnes) {
  for (const auto& tool : registry_rows()) {
    if (!asks(tool.name)) continue;
    const auto text = permissions::describe_tool_for_approval(tool.name, "{}");
    const bool generic = text.description == "Execute tool: " + std::string(tool.name);
    EXPECT_EQ(generic, among(kGenericQuestion, tool.name)) << tool.name << ": " << text.description;
  }
  for (auto name : kGenericQuestion) EXPECT_TRUE(asks(name)) << name;
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
