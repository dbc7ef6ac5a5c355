#pragma once
// The argument records of the GitHub commands.

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::github {

struct GitHubListReposArgs {
  std::optional<std::uint32_t> page;
  std::optional<std::uint32_t> per_page;
  std::optional<std::string> sort;
  std::optional<std::string> visibility;
};
inline auto describe(records::For<GitHubListReposArgs> r) {
  return r.record("GitHubListReposArgs", r.optional("page", &GitHubListReposArgs::page),
                  r.optional("perPage", &GitHubListReposArgs::per_page), r.optional("sort", &GitHubListReposArgs::sort),
                  r.optional("visibility", &GitHubListReposArgs::visibility));
}

struct GitHubRepoInfoArgs {
  std::string owner;
  std::string repo;
};
inline auto describe(records::For<GitHubRepoInfoArgs> r) {
  return r.record("GitHubRepoInfoArgs", r.required("owner", &GitHubRepoInfoArgs::owner),
                  r.required("repo", &GitHubRepoInfoArgs::repo));
}

struct GitHubCloneArgs {
  std::string clone_url;
  std::string target_dir;
};
inline auto describe(records::For<GitHubCloneArgs> r) {
  return r.record("GitHubCloneArgs", r.required("cloneUrl", &GitHubCloneArgs::clone_url),
                  r.required("targetDir", &GitHubCloneArgs::target_dir));
}

}  // namespace kestrune::commands::github
