/*
 * Turns parsed JSON from the Pages API into project and deployment records. Projects are read
 * member by member with fallbacks, while deployments go through the generic record reader. Both
 * list functions drop elements that do not parse and keep the order of the rest, so a result can
 * be shorter than its input, and input that is not an array gives an empty list.
 */
#include "commands/cloudflare_pages/pages_records.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

// A missing key, a null and a value of another type all give nullopt, so callers need a single
// fallback.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<CfProject> parse_pages_project(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  auto name = text_member(element, "name");
  // Only the name is required; for example, {"name":"a"} gives subdomain "", no domains, branch
  // "main" and an unset created_on.
  if (!name) return std::nullopt;
  CfProject project;
  project.name = std::move(*name);
  project.subdomain = text_member(element, "subdomain").value_or("");
  if (const auto domains = element.find("domains"); domains != element.end() && domains->is_array()) {
    for (const auto& domain : *domains)
      if (domain.is_string()) project.domains.push_back(domain.get<std::string>());
  }
  project.production_branch = text_member(element, "production_branch").value_or("main");
  project.created_on = text_member(element, "created_on");
  return project;
}

std::vector<CfProject> collect_pages_projects(const nlohmann::json& elements) {
  std::vector<CfProject> projects;
  if (!elements.is_array()) return projects;
  for (const auto& element : elements)
    if (auto project = parse_pages_project(element)) projects.push_back(std::move(*project));
  return projects;
}

std::expected<CfDeployment, std::string> read_deployment(const nlohmann::json& value) {
  return records::from_json<CfDeployment>(value);
}

std::vector<CfDeployment> collect_deployments(const nlohmann::json& elements) {
  std::vector<CfDeployment> deployments;
  if (!elements.is_array()) return deployments;
  // The error text of a failed read is discarded here; call read_deployment directly where the
  // reason matters.
  for (const auto& element : elements)
    if (auto deployment = read_deployment(element)) deployments.push_back(std::move(*deployment));
  return deployments;
}

}  // namespace kestrune::commands::cloudflare_pages
