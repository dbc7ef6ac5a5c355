#pragma once
// The agents' "browser_" tools on the shared headless browser, all answered by one body. Reading
// a page runs unasked though the registry lists the tools as sandbox-only; acting on it asks. The
// area's slice of the tool table.

#include "commands/browser/agent_browser_tool.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::browser {

agent::catalogue::ToolDefinition browser_navigate_definition(), browser_screenshot_definition(),
    browser_click_definition(), browser_type_definition(), browser_get_text_definition(),
    browser_get_html_definition(), browser_eval_js_definition(), browser_close_definition();
agent::tools::ToolApprovalText browser_navigate_question(const agent::tools::ApprovalArgs& arguments),
    browser_click_question(const agent::tools::ApprovalArgs& arguments),
    browser_type_question(const agent::tools::ApprovalArgs& arguments),
    browser_get_text_question(const agent::tools::ApprovalArgs& arguments),
    browser_get_html_question(const agent::tools::ApprovalArgs& arguments),
    browser_screenshot_question(const agent::tools::ApprovalArgs& arguments),
    browser_eval_js_question(const agent::tools::ApprovalArgs& arguments),
    browser_close_question(const agent::tools::ApprovalArgs& arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using enum agent::tools::GuardRule;
using agent::tools::OfferedList;
inline constexpr agent::tools::RoutedBody kBrowser = agent::tools::bind_routed<&agent::tools::browser::browser_routed>;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {.name = "browser_navigate", .group = "browser", .label = "Browser Navigate", .tier = tool_slice::sandbox_only,
     .approval = &browser_navigate_question, .arguments = &browser_navigate_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 0}, .listed = 68, .routed = tool_slice::kBrowser,
     .guard = tool_slice::unasked},
    {.name = "browser_click", .group = "browser", .label = "Browser Click", .tier = tool_slice::sandbox_only,
     .approval = &browser_click_question, .arguments = &browser_click_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 2}, .listed = 69, .routed = tool_slice::kBrowser},
    {.name = "browser_type", .group = "browser", .label = "Browser Type", .tier = tool_slice::sandbox_only,
     .approval = &browser_type_question, .arguments = &browser_type_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 3}, .listed = 70, .routed = tool_slice::kBrowser},
    {.name = "browser_screenshot", .group = "browser", .label = "Browser Screenshot", .tier = tool_slice::sandbox_only,
     .approval = &browser_screenshot_question, .arguments = &browser_screenshot_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 1}, .listed = 71, .routed = tool_slice::kBrowser,
     .guard = tool_slice::unasked},
    {.name = "browser_evaluate", .group = "browser", .label = "Browser Evaluate", .tier = tool_slice::sandbox_only,
     .listed = 72, .routed = tool_slice::kBrowser},
    {.name = "browser_wait", .group = "browser", .label = "Browser Wait", .tier = tool_slice::sandbox_only,
     .listed = 73, .routed = tool_slice::kBrowser, .guard = tool_slice::unasked},
    {.name = "browser_close", .group = "browser", .label = "Browser Close", .tier = tool_slice::sandbox_only,
     .approval = &browser_close_question, .arguments = &browser_close_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 7}, .listed = 74, .routed = tool_slice::kBrowser,
     .guard = tool_slice::unasked},
    {.name = "browser_back", .group = "browser", .label = "Browser Back", .tier = tool_slice::sandbox_only,
     .listed = 75, .routed = tool_slice::kBrowser, .guard = tool_slice::unasked},
    // Offered to models but not in the registry listing; they ask.
    {.name = "browser_get_text", .tier = tool_slice::needs_approval, .approval = &browser_get_text_question,
     .arguments = &browser_get_text_definition, .offered = {tool_slice::OfferedList::browser_and_search, 4},
     .routed = tool_slice::kBrowser},
    {.name = "browser_get_html", .tier = tool_slice::needs_approval, .approval = &browser_get_html_question,
     .arguments = &browser_get_html_definition, .offered = {tool_slice::OfferedList::browser_and_search, 5},
     .routed = tool_slice::kBrowser},
    {.name = "browser_eval_js", .tier = tool_slice::needs_approval, .approval = &browser_eval_js_question,
     .arguments = &browser_eval_js_definition, .offered = {tool_slice::OfferedList::browser_and_search, 6},
     .routed = tool_slice::kBrowser},
};

}  // namespace kestrune::commands::browser
