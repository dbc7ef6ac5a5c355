#pragma once
// One GitHub repository as the page shows it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "records/records.h"

namespace kestrune::commands::github {

struct GitHubRepo {
  std::string full_name;
  std::string name;
  std::string description;
  std::string html_url;
  std::string clone_url;
  std::string ssh_url;
  std::string default_branch = "main";
  bool is_private = false;
  bool is_fork = false;
  std::uint64_t stargazers_count = 0;
  std::string language;
  std::string updated_at;
  std::string pushed_at;
};
inline auto describe(records::For<GitHubRepo> r) {
  return r.record("RepositorySummary", r.required("fullName", &GitHubRepo::full_name),
                  r.required("name", &GitHubRepo::name), r.required("description", &GitHubRepo::description),
                  r.required("htmlUrl", &GitHubRepo::html_url), r.required("cloneUrl", &GitHubRepo::clone_url),
                  r.required("sshUrl", &GitHubRepo::ssh_url), r.required("defaultBranch", &GitHubRepo::default_branch),
                  r.required("isPrivate", &GitHubRepo::is_private), r.required("isFork", &GitHubRepo::is_fork),
                  r.required("stargazersCount", &GitHubRepo::stargazers_count),
                  r.required("language", &GitHubRepo::language), r.required("updatedAt", &GitHubRepo::updated_at),
                  r.required("pushedAt", &GitHubRepo::pushed_at));
}

// The record of one repository object of the REST interface; a missing key or one of another
// type keeps that field's default, and a value that is no object gives all defaults.
GitHubRepo repo_from_json(const nlohmann::json& value);

}  // namespace kestrune::commands::github
