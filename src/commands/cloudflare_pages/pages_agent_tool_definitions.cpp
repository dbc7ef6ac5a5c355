// The site tools' definitions as the model is offered them.
#include "commands/cloudflare_pages/pages_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::cloudflare_pages {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

ToolDefinition cf_list_templates_definition() {
  return function_tool(
      "cf_list_templates",
      "List available website templates with their customizable fields. Use this to show the user what templates "
      "are available before scaffolding.",
      {}, Required{});
}

ToolDefinition cf_scaffold_site_definition() {
  return function_tool(
      "cf_scaffold_site",
      "Create a website from a template with user customizations. Writes files to the sandbox. REQUIRES approval.",
      {{"customizations",
        param("object",
              "Key-value map of template field overrides (e.g. {\"site_title\": \"My Site\", \"primary_color\": "
              "\"#ff6600\"})")},
       {"project_name",
        param("string", "Name for the project (used as subdomain on CF Pages: project-name.pages.dev)")},
       {"template_id",
        param("string", "Template ID (e.g. portfolio-minimal, landing-saas, blog-simple, restaurant-menu)")}},
      Required{"template_id", "project_name"});
}

ToolDefinition cf_customize_site_definition() {
  return function_tool(
      "cf_customize_site",
      "Modify text, colors, or content in a scaffolded site by replacing placeholder values in the files. REQUIRES "
      "approval.",
      {{"changes",
        param("object", "Key-value map of changes to apply (searches and replaces values in all site files)")},
       {"project_dir", param("string", "Path to the scaffolded site directory")}},
      Required{"project_dir", "changes"});
}

ToolDefinition cf_preview_site_definition() {
  return function_tool(
      "cf_preview_site",
      "Get the local file path for a scaffolded site's index.html. Use with browser_navigate to preview before "
      "deploying.",
      {{"project_dir", param("string", "Path to the scaffolded site directory")}}, Required{"project_dir"});
}

ToolDefinition cf_list_projects_definition() {
  return function_tool("cf_list_projects", "List the user's Cloudflare Pages projects with their URLs and domains.", {},
                       Required{});
}

ToolDefinition cf_deploy_site_definition() {
  return function_tool(
      "cf_deploy_site",
      "Deploy a local site directory to Cloudflare Pages. Auto-creates the project if it doesn't exist. REQUIRES "
      "approval — this publishes to the public internet.",
      {{"branch", param("string", "Deploy branch (default: main = production)")},
       {"project_dir", param("string", "Path to the site directory to deploy")},
       {"project_name", param("string", "CF Pages project name (becomes project-name.pages.dev)")}},
      Required{"project_dir", "project_name"});
}

ToolDefinition cf_check_deployment_definition() {
  return function_tool("cf_check_deployment", "Check the status of a Cloudflare Pages deployment.",
                       {{"deployment_id", param("string", "Deployment ID to check")},
                        {"project_name", param("string", "CF Pages project name")}},
                       Required{"project_name", "deployment_id"});
}

ToolDefinition cf_delete_project_definition() {
  return function_tool(
      "cf_delete_project",
      "Delete a Cloudflare Pages project and all its deployments. REQUIRES approval — this is destructive and "
      "irreversible.",
      {{"project_name", param("string", "CF Pages project name to delete")}}, Required{"project_name"});
}

}  // namespace kestrune::commands::cloudflare_pages
