#include "commands/agent/executor_tools/confined_path.h"

#include "commands/agent/tools/project_paths.h"

namespace kestrune::commands::agent::executor_tools {

std::string outside_text(std::string_view path) {
  return "Path '" + std::string(path) + "' is outside allowed directories";
}

std::expected<std::filesystem::path, std::string> confined_path(std::string_view argument,
                                                                const tools::ExecutorContext& context) {
  const auto resolved = tools::resolve_sandbox_path(argument, context.sandbox_path);
  auto inside = tools::confine_to_project(argument, context.sandbox_path);
  if (!inside) return std::unexpected(outside_text(resolved));
  // The resolved form of a path not yet there may end in "/"; callers take its parent and name.
  std::filesystem::path path = *inside;
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace kestrune::commands::agent::executor_tools
