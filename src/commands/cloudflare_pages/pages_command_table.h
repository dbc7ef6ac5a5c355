#pragma once
// Cloudflare Pages: credentials, projects, deploys, deployments and the site scaffolds. The
// area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::cloudflare_pages {

extern const shell::Command cf_pages_create_project_command, cf_pages_delete_project_command,
    cf_pages_deploy_command, cf_pages_list_deployments_command, cf_pages_list_projects_command,
    cf_pages_list_templates_command, cf_pages_scaffold_command, cf_pages_verify_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"cf_pages_create_project", shell::Kind::Async, &cf_pages_create_project_command},
    {"cf_pages_delete_project", shell::Kind::Async, &cf_pages_delete_project_command},
    {"cf_pages_deploy", shell::Kind::Async, &cf_pages_deploy_command},
    {"cf_pages_list_deployments", shell::Kind::Async, &cf_pages_list_deployments_command},
    {"cf_pages_list_projects", shell::Kind::Async, &cf_pages_list_projects_command},
    {"cf_pages_list_templates", shell::Kind::Sync, &cf_pages_list_templates_command},
    {"cf_pages_scaffold", shell::Kind::Sync, &cf_pages_scaffold_command},
    {"cf_pages_verify", shell::Kind::Async, &cf_pages_verify_command},
};

}  // namespace kestrune::commands::cloudflare_pages
