#include "process/git_repository_env.h"

#include <string>
#include <string_view>

namespace kestrune::process {
namespace {

constexpr std::string_view kRepositoryVariables[] = {
    "GIT_DIR",        "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR", "GIT_NAMESPACE"};

}  // namespace


RunOptions& without_inherited_repository(RunOptions& options) {
  for (std::string_view name : kRepositoryVariables) options.env.push_back({std::string(name), std::nullopt});
  return options;
}

}  // namespace kestrune::process
