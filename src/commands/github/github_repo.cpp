#include "commands/github/github_repo.h"

namespace kestrune::commands::github {
namespace {

void take_text(const nlohmann::json& object, const char* key, std::string& field) {
  if (auto found = object.find(key); found != object.end() && found->is_string()) field = found->get<std::string>();
}

void take_flag(const nlohmann::json& object, const char* key, bool& field) {
  if (auto found = object.find(key); found != object.end() && found->is_boolean()) field = found->get<bool>();
}

}  // namespace

GitHubRepo repo_from_json(const nlohmann::json& value) {
  GitHubRepo repo;
  if (!value.is_object()) return repo;
  take_text(value, "full_name", repo.full_name);
  take_text(value, "name", repo.name);
  take_text(value, "description", repo.description);
  take_text(value, "html_url", repo.html_url);
  take_text(value, "clone_url", repo.clone_url);
  take_text(value, "ssh_url", repo.ssh_url);
  take_text(value, "default_branch", repo.default_branch);
  take_flag(value, "private", repo.is_private);
  take_flag(value, "fork", repo.is_fork);
  if (auto stars = value.find("stargazers_count"); stars != value.end() && stars->is_number_unsigned())
    repo.stargazers_count = stars->get<std::uint64_t>();
  take_text(value, "language", repo.language);
  take_text(value, "updated_at", repo.updated_at);
  take_text(value, "pushed_at", repo.pushed_at);
  return repo;
}

}  // namespace kestrune::commands::github
