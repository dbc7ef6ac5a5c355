// The merged tool table: each tool is one entry, and every list that names it reads it from that
// entry: its registry row at its place, the guard's verdict by its tier, its approval question,
// its definition at its place in the list it is offered in, and the executor's branch.
#include "app/tool_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <variant>

#include "commands/agent/catalogue/catalogue_lists.h"
#include "commands/agent/tools/registry_tables.h"
#include "commands/permissions/approval_text.h"
#include "commands/permissions/tool_guards.h"
#include "tools/approval_args.h"
#include "tools/executor.h"
#include "tools/router.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::tools {
namespace {

catalogue::ToolList offered(OfferedList list) {
  switch (list) {
    case OfferedList::agent:
      return catalogue::build_agent_tools();
    case OfferedList::trading:
      return catalogue::trading_agent_tools();
    case OfferedList::cloudflare_pages:
      return catalogue::cloudflare_pages_agent_tools();
    case OfferedList::browser_and_search:
      return catalogue::browser_and_search_tools();
    case OfferedList::crypto:
      return catalogue::crypto_tools();
    case OfferedList::task_board:
      return catalogue::task_board_tools();
    case OfferedList::planning:
      return catalogue::planning_profile_tools();
    case OfferedList::none:
      break;
  }
  return {};
}

TEST(ToolTable, EachToolIsOneEntryThatEveryListReads) {
  app::install_tool_table();
  const auto table = app::tool_table();
  ASSERT_FALSE(table.empty());
  const auto rows = registry_rows();
  std::set<std::string_view> names;
  for (const auto& entry : table) {
    const std::string name(entry.name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(entry.name).second);
    EXPECT_EQ(installed_tool(entry.name), &entry);

    // A tool without a group is not listed (the loop's own tools, aliases).
    EXPECT_EQ(std::ranges::count(rows, entry.name, &ToolRegistryEntry::name), entry.group.empty() ? 0 : 1);
    if (!entry.group.empty()) {
      ASSERT_LT(entry.listed, rows.size());
      const auto& row = rows[entry.listed];
      EXPECT_EQ(row.name, entry.name);
      EXPECT_EQ(row.label, entry.label);
      EXPECT_EQ(row.category, entry.group);
      EXPECT_EQ(row.permission, entry.tier);
    }

    // The guard asks by the tier unless the entry's rule says otherwise (no extension lists a tool
    // here); inside the sandbox only the tools that may run there unasked change their verdict.
    const bool asks = entry.guard == GuardRule::asks_unless_sandboxed ||
                      entry.guard == GuardRule::by_extension_permission ||
                      (entry.guard == GuardRule::by_tier && entry.tier != ToolPermission::allowed);
    const bool asks_sandboxed = asks && entry.guard != GuardRule::asks_unless_sandboxed;
    for (const auto& [sandboxed, expected] : {std::pair{false, asks}, std::pair{true, asks_sandboxed}}) {
      const auto verdict = permissions::classify_tool_call(entry.name, "{}", sandboxed);
      EXPECT_EQ(std::holds_alternative<permissions::Ask>(verdict), expected) << "sandboxed " << sandboxed;
      EXPECT_EQ(std::holds_alternative<permissions::Allow>(verdict), !expected) << "sandboxed " << sandboxed;
    }
    // A tool asks its own question, or the generic one when it declares none (a tool that runs
    // unasked keeps the question the callers that ask every call show).
    const auto question = permissions::describe_tool_for_approval(entry.name, R"({"x":1})");
    if (entry.approval) {
      EXPECT_EQ(question, entry.approval(ApprovalArgs::of_call(entry.name, R"({"x":1})")));
      EXPECT_NE(question.description, "Execute tool: " + name);
    } else {
      EXPECT_EQ(question, (ToolApprovalText{"Execute tool: " + name, R"({"x":1})"}));
    }

    // A family's name is a prefix: every name that begins with it is a call of this tool.
    if (entry.family) {
      const std::string member = name + "any_tool";
      EXPECT_EQ(called_tool(member), &entry);
      EXPECT_EQ(installed_tool(member), nullptr);
      EXPECT_EQ(permissions::classify_tool_call(member, "{}", false), permissions::classify_tool_call(name, "{}", false));
      if (entry.approval) {
        EXPECT_EQ(permissions::describe_tool_for_approval(member, "[1]"), entry.approval(ApprovalArgs::of_call(member, "[1]")));
      }
    }

    if (entry.offered.list != OfferedList::none) {
      const auto list = offered(entry.offered.list);
      ASSERT_LT(entry.offered.place, list.size());
      ASSERT_NE(entry.arguments, nullptr);
      EXPECT_EQ(list[entry.offered.place], entry.arguments());
      EXPECT_EQ(list[entry.offered.place]["name"], name);
      EXPECT_EQ(std::ranges::count_if(list, [&](const auto& tool) { return tool.value("name", "") == name; }), 1);
    }

    // At most one of the executor and the router's dedicated route runs it. An entry with
    // neither is a tool the agent loop runs itself, which the router refuses or never sees, or an
    // old name the router runs as another entry, let through and asked about as that one.
    EXPECT_FALSE(entry.run && entry.routed);
    EXPECT_EQ(is_first_group_name(entry.name), entry.run != nullptr);
    if (entry.run) {
      EXPECT_FALSE(tool_executor().add_tools(std::span(&entry, 1)));  // the installed table gave it its branch
    } else if (entry.routed) {
      const auto* route = ToolRouter::route_of(entry.name);
      ASSERT_NE(route, nullptr);
      EXPECT_EQ(route->kind, HandlerKind::dedicated);
    } else if (const auto* route = ToolRouter::route_of(entry.name)) {
      if (route->kind == HandlerKind::refusal) {
        EXPECT_EQ(route->forwards_as, "Error: " + name + " must be handled by the agent loop, not execute_tool.");
      } else {
        EXPECT_EQ(route->kind, HandlerKind::forwarding);
        EXPECT_NE(route->forwards_as, entry.name);
        const ToolEntry* target = installed_tool(route->forwards_as);
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target->run, nullptr);
        EXPECT_EQ(entry.tier, target->tier);
        EXPECT_EQ(entry.guard, target->guard);
        EXPECT_EQ(entry.approval, target->approval);
      }
    }
  }
  // Installing the same table again adds nothing twice.
  app::install_tool_table();
  EXPECT_EQ(installed_tools().data(), table.data());
}

// The names the agent loop runs itself and the old names the router runs as other tools are
// entries too, so the guard lets them through and asks about them as declared, not by its
// fallback for unknown names.
TEST(ToolTable, TheLoopsToolsAndTheOldNamesAreEntries) {
  app::install_tool_table();
  for (const auto& route : refused_routes()) EXPECT_NE(installed_tool(route.name), nullptr) << route.name;
  for (const auto& route : exact_routes())
    if (route.kind == HandlerKind::forwarding && route.forwards_as != route.name) {
      EXPECT_NE(installed_tool(route.name), nullptr) << route.name;
    }
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
