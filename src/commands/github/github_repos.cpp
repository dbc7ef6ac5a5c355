#include "commands/github/github_repos.h"

#include <algorithm>
#include <exception>

#include "base/utf8.h"
#include "commands/github/github_client.h"
#include "process/secret_env.h"
#include "tx_git/clone.h"

namespace kestrune::commands::github {

std::string list_repos_path(const GitHubListReposArgs& args) {
  const std::uint32_t page = args.page.value_or(1);
  const std::uint32_t per_page = std::min<std::uint32_t>(args.per_page.value_or(30), 100);
  return "/user/repos?page=" + std::to_string(page) + "&per_page=" + std::to_string(per_page) +
         "&sort=" + encode_segment(args.sort.value_or("pushed")) +
         "&visibility=" + encode_segment(args.visibility.value_or("all")) + "&direction=desc";
}

std::expected<std::vector<GitHubRepo>, std::string> list_repos(const GitHubListReposArgs& args,
                                                               state::AppState& state) {
  auto token = github_token(state);
  if (!token) return std::unexpected(std::move(token.error()));
  auto body = github_request(*token, github_api_base() + list_repos_path(args));
  if (!body) return std::unexpected(std::move(body.error()));
  if (!body->is_array()) return std::unexpected(std::string("Expected array from GitHub API"));
  std::vector<GitHubRepo> repos;
  for (const auto& item : *body) repos.push_back(repo_from_json(item));
  return repos;
}

std::expected<GitHubRepo, std::string> repo_info(const GitHubRepoInfoArgs& args, state::AppState& state) {
  auto token = github_token(state);
  if (!token) return std::unexpected(std::move(token.error()));
  auto body = github_request(
      *token, github_api_base() + "/repos/" + encode_segment(args.owner) + "/" + encode_segment(args.repo));
  if (!body) return std::unexpected(std::move(body.error()));
  return repo_from_json(*body);
}

std::expected<std::string, std::string> clone_repo(const GitHubCloneArgs& args) {
  tx_git::CloneResult cloned;
  try {
    cloned = tx_git::start_clone(args.clone_url, args.target_dir).get();
  } catch (const std::exception& failure) {
    return std::unexpected(std::string("Task join error: ") + failure.what());
  }
  if (!cloned) return std::unexpected("git clone failed: " + cloned.error());
  if (!cloned->succeeded())
    return std::unexpected("git clone failed: " + process::without_logins(base::to_utf8_lossy(cloned->err.bytes)));
  return args.target_dir;
}

}  // namespace kestrune::commands::github
