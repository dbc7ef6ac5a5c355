#pragma once
// The site agent tools: templates listed, sites scaffolded, customized and previewed, projects
// listed, deployed, checked and deleted; the ones that write, publish or delete ask first. The area's slice of the tool
// table.

#include "commands/cloudflare_pages/site_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::cloudflare_pages {

agent::catalogue::ToolDefinition cf_list_templates_definition(), cf_scaffold_site_definition(),
    cf_customize_site_definition(), cf_preview_site_definition(), cf_list_projects_definition(),
    cf_deploy_site_definition(), cf_check_deployment_definition(), cf_delete_project_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"cf_list_templates", "cloudflare", "List Templates", tool_slice::allowed, nullptr, &cf_list_templates_definition,
     {tool_slice::OfferedList::cloudflare_pages, 0}, 57, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_scaffold_site", "cloudflare", "Scaffold Site", tool_slice::needs_approval, nullptr,
     &cf_scaffold_site_definition, {tool_slice::OfferedList::cloudflare_pages, 1}, 58, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_customize_site", "cloudflare", "Customize Site", tool_slice::needs_approval, nullptr,
     &cf_customize_site_definition, {tool_slice::OfferedList::cloudflare_pages, 2}, 59, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_preview_site", "cloudflare", "Preview Site", tool_slice::allowed, nullptr, &cf_preview_site_definition,
     {tool_slice::OfferedList::cloudflare_pages, 3}, 60, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_list_projects", "cloudflare", "List Projects", tool_slice::allowed, nullptr, &cf_list_projects_definition,
     {tool_slice::OfferedList::cloudflare_pages, 4}, 61, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_deploy_site", "cloudflare", "Deploy Site", tool_slice::needs_approval, nullptr, &cf_deploy_site_definition,
     {tool_slice::OfferedList::cloudflare_pages, 5}, 62, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_check_deployment", "cloudflare", "Check Deployment", tool_slice::allowed, nullptr,
     &cf_check_deployment_definition, {tool_slice::OfferedList::cloudflare_pages, 6}, 63, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
    {"cf_delete_project", "cloudflare", "Delete Project", tool_slice::needs_approval, nullptr,
     &cf_delete_project_definition, {tool_slice::OfferedList::cloudflare_pages, 7}, 64, nullptr,
     tool_slice::bind_routed<&tool_slice::run::site::cloudflare_site_tools_handler>},
};

}  // namespace kestrune::commands::cloudflare_pages
