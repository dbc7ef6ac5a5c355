#include "tools/confined_path.h"

#include "tools/project_paths.h"
#include "tool_file_ops/path_policy.h"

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

std::expected<std::filesystem::path, std::string> confined_write_path(std::string_view argument,
                                                                      const tools::ExecutorContext& context) {
  auto path = confined_path(argument, context);
  if (!path) return path;
  if (auto writable = tools::confine_write_to_project(argument, context.sandbox_path); !writable)
    return std::unexpected(writable.error() == tools::kGitFolderRefusal ? writable.error()
                                                                         : outside_text(path->string()));
  return path;
}

std::expected<std::filesystem::path, std::string> outbound_file_path(std::string_view argument,
                                                                     const std::string& sandbox_path) {
  const auto resolved = tools::resolve_sandbox_path(argument, sandbox_path);
  if (!tools::confine_to_project(argument, sandbox_path)) return std::unexpected(outside_text(resolved));
  auto policy = tool_file_ops::PathPolicy::create({sandbox_path}, {});
  if (!policy) return std::unexpected(policy.error().message);
  auto path = policy->resolve_path(resolved);
  if (!path) return std::unexpected(path.error().message);
  return *path;
}

}  // namespace kestrune::commands::agent::executor_tools

namespace kestrune::commands::agent::executor_tools {

std::expected<std::filesystem::path, std::string> confined_outgoing_path(std::string_view argument,
                                                                         const tools::ExecutorContext& context) {
  auto path = confined_path(argument, context);
  if (!path) return path;
  auto policy = tool_file_ops::PathPolicy::create({context.sandbox_path}, {});
  if (!policy) return std::unexpected(policy.error().message);
  const auto text = tool_file_ops::display_text(*path);
  if (auto checked = policy->check_pattern_text(text, text); !checked) return std::unexpected(checked.error().message);
  return path;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace kestrune::commands::agent::executor_tools
