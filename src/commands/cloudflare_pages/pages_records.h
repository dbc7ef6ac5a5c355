#pragma once
// The two records Cloudflare's Pages answers travel in: read from the API's snake_case form,
// written to the page in camelCase with every key present.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::cloudflare_pages {

struct CfProject {
  std::string name;
  std::string subdomain;
  std::vector<std::string> domains;
  std::string production_branch = "main";
  std::optional<std::string> created_on;
};
inline auto describe(records::For<CfProject> r) {
  using R = CfProject;
  return r.record("CfProject", r.required("name", &R::name), r.defaulted("subdomain", &R::subdomain),
                  r.defaulted("domains", &R::domains),
                  r.defaulted("productionBranch", &R::production_branch).alias("production_branch"),
                  r.optional("createdOn", &R::created_on).alias("created_on"));
}

struct CfDeployment {
  std::string id;
  std::string url;
  std::string environment;
  nlohmann::json deployment_trigger;
  std::optional<std::string> created_on;
  std::optional<std::string> modified_on;
  nlohmann::json latest_stage;
};
inline auto describe(records::For<CfDeployment> r) {
  using R = CfDeployment;
  return r.record("CfDeployment", r.required("id", &R::id), r.required("url", &R::url),
                  r.defaulted("environment", &R::environment),
                  r.defaulted("deploymentTrigger", &R::deployment_trigger).alias("deployment_trigger"),
                  r.optional("createdOn", &R::created_on).alias("created_on"),
                  r.optional("modifiedOn", &R::modified_on).alias("modified_on"),
                  r.defaulted("latestStage", &R::latest_stage).alias("latest_stage"));
}

// The answer of a deploy: the deployment, then the files the deploy did not send (site paths):
// links whose target lies outside the site folder, and files named like secrets or holding one
// that were left out, with why for each. All three are absent from an older answer and read as
// empty.
struct CfSiteDeployment {
  CfDeployment deployment;
  std::vector<std::string> skipped_files;
  std::vector<std::string> left_out_files;
  std::map<std::string, std::string> left_out_reasons;  // site path to why it was left out
};
inline auto describe(records::For<CfSiteDeployment> r) {
  using R = CfSiteDeployment;
  // The deployment's own keys, flat as before; its dates may be left out of an answer's array form.
  return r.record("CfSiteDeployment", r.required_from(&R::deployment, {"id", "url"}),
                  r.defaulted_from(&R::deployment,
                                   {"environment", "deploymentTrigger", "createdOn", "modifiedOn", "latestStage"}),
                  r.defaulted("skippedFiles", &R::skipped_files), r.defaulted("leftOutFiles", &R::left_out_files),
                  r.defaulted("leftOutReasons", &R::left_out_reasons));
}

// One element of a project list: nothing when it is no object or has no text "name"; every other
// member falls back to its default when absent or of another type.
std::optional<CfProject> parse_pages_project(const nlohmann::json& element);
std::vector<CfProject> collect_pages_projects(const nlohmann::json& elements);

// One deployment, or the reader's error.
std::expected<CfDeployment, std::string> read_deployment(const nlohmann::json& value);
// The elements that read as deployments, in order; the others are left out.
std::vector<CfDeployment> collect_deployments(const nlohmann::json& elements);

}  // namespace kestrune::commands::cloudflare_pages
