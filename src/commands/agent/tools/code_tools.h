#pragma once
// The "execute_command" and "execute_code" tools over the shell and code toolkits, and their
// slice of the tool table: both ask, but run unasked inside the sandbox.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "tools/tool_call_context.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::tools {

std::string execute_command_tool(const nlohmann::json& arguments, const ExecutorContext& context);
std::string execute_code_tool(const nlohmann::json& arguments, const ExecutorContext& context);

ToolApprovalText execute_command_question(const ApprovalArgs& arguments);
ToolApprovalText execute_code_question(const ApprovalArgs& arguments);

inline constexpr ToolEntry kCodeTools[] = {
    {.name = "execute_command", .group = "code", .label = "Execute Command", .tier = ToolPermission::needs_approval,
     .approval = &execute_command_question, .arguments = &catalogue::execute_command_definition,
     .offered = {OfferedList::agent, 48}, .listed = 4, .run = bind<&execute_command_tool>,
     .guard = GuardRule::asks_unless_sandboxed},
    {.name = "execute_code", .group = "code", .label = "Execute Code", .tier = ToolPermission::needs_approval,
     .approval = &execute_code_question, .arguments = &catalogue::execute_code_definition,
     .offered = {OfferedList::agent, 49}, .listed = 5, .run = bind<&execute_code_tool>,
     .guard = GuardRule::asks_unless_sandboxed},
};

}  // namespace kestrune::commands::agent::tools
