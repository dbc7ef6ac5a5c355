#pragma once
// The agent tools over profiles and skills: both listed, and created after asking. The area's slice of the tool table.

#include "commands/profiles/profile_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::profiles {

agent::catalogue::ToolDefinition create_agent_profile_definition(), create_skill_definition(),
    list_agent_profiles_definition(), list_agent_skills_definition();
agent::tools::ToolApprovalText create_agent_profile_question(const agent::tools::ApprovalArgs&arguments),
    create_skill_question(const agent::tools::ApprovalArgs&arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"list_agent_profiles", "agent", "List Profiles", tool_slice::allowed, nullptr, &list_agent_profiles_definition,
     {tool_slice::OfferedList::agent, 39}, 81, tool_slice::bind<&tool_slice::run::list_agent_profiles_tool>},
    {"list_agent_skills", "agent", "List Skills", tool_slice::allowed, nullptr, &list_agent_skills_definition,
     {tool_slice::OfferedList::agent, 40}, 82, tool_slice::bind<&tool_slice::run::list_agent_skills_tool>},
    {"create_agent_profile", "agent", "Create Profile", tool_slice::needs_approval, &create_agent_profile_question,
     &create_agent_profile_definition, {tool_slice::OfferedList::agent, 37}, 83,
     tool_slice::bind<&tool_slice::run::create_agent_profile_tool>},
    {"create_skill", "agent", "Create Skill", tool_slice::needs_approval, &create_skill_question,
     &create_skill_definition, {tool_slice::OfferedList::agent, 38}, 84,
     tool_slice::bind<&tool_slice::run::create_skill_tool>},
};

}  // namespace kestrune::commands::profiles
