#include "tool_resolver/resolver.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/logger.h"
#include "base/utf8.h"
#include "tool_error/unicode_case.h"
#include "tool_resolver/executable_lookup.h"

namespace tool_resolver {
namespace {

auto logger() { return kestrune::base::logger_for("tool_resolver::resolver"); }

// The user's own cargo; a pattern over every home folder would name no file.
std::vector<std::string> cargo_candidates() {
  std::vector<std::string> candidates{"/usr/local/bin/cargo"};
  if (const char* home = std::getenv("HOME"); home && *home) candidates.push_back(std::string(home) + "/.cargo/bin/cargo");
  return candidates;
}

// A version manager's shim (pyenv, asdf, rbenv and mise keep theirs in a folder named "shims")
// picks a version before starting the real program, which can take a second; a system copy at a
// fixed place starts at once.
bool is_version_manager_shim(const std::string& path) {
  return std::filesystem::path(path).parent_path().filename() == "shims";
}

}  // namespace

ToolResolver ToolResolver::with_defaults() {
  ToolResolver resolver;
  resolver.add_alias("node", "nodejs");
  resolver.add_legacy_paths("cargo", cargo_candidates());
  resolver.add_legacy_paths("npm", {"/usr/local/bin/npm", "/usr/bin/npm"});
  resolver.add_legacy_paths("python", {"/usr/bin/python3", "/usr/bin/python", "/usr/local/bin/python3"});
  resolver.add_alias("python3", "python");
  resolver.add_alias("pip3", "pip");
  return resolver;
}

void ToolResolver::add_alias(std::string alias, std::string canonical) {
  aliases_[std::move(alias)] = std::move(canonical);
}

void ToolResolver::add_legacy_paths(const std::string& name, const std::vector<std::string>& paths) {
  auto& list = legacy_paths_[name];
  list.insert(list.end(), paths.begin(), paths.end());
}

void ToolResolver::set_custom_path(std::string canonical, std::string path) {
  custom_paths_[std::move(canonical)] = std::move(path);
}

std::string env_stem(std::string_view name) {
  std::string stem = tool_error::unicode_upper(name);
  for (char& c : stem)
    if (c == '-') c = '_';
  return stem;
}

std::expected<ResolvedTool, ResolveNotFound> resolve_toolchain(const ToolResolver& resolver, std::string_view name) {
  const std::string requested(name);
  const auto alias = resolver.aliases_.find(requested);
  const std::string canonical = alias == resolver.aliases_.end() ? requested : alias->second;
  logger()->debug("Resolving tool '{}' (canonical: '{}')", requested, canonical);
  auto answer = [&](std::string path, ResolveSource source) {
    return ResolvedTool{requested, std::move(path), source};
  };

  const std::string variable = "TOOL_" + env_stem(canonical) + "_PATH";
  if (auto value = kestrune::base::utf8_env(variable.c_str())) {
    if (!path_exists(*value)) {
      logger()->warn("Environment variable {} points to non-existent path: {}", variable, *value);
    } else if (exists_with_execute_bit(*value)) {
      logger()->info("Resolved '{}' via environment variable {}", requested, variable);
      return answer(*value, ResolveSource::EnvironmentVariable);
    } else {
      logger()->warn("Environment variable {} points to non-executable: {}", variable, *value);
    }
  }

  if (auto custom = resolver.custom_paths_.find(canonical); custom != resolver.custom_paths_.end()) {
    const std::string& path = custom->second;
    if (!path_exists(path)) {
      logger()->debug("Custom path for '{}' does not exist: {}", requested, path);
    } else if (exists_with_execute_bit(path)) {
      logger()->info("Resolved '{}' via custom path: {}", requested, path);
      return answer(path, ResolveSource::CustomPath);
    } else {
      logger()->warn("Custom path for '{}' is not executable: {}", requested, path);
    }
  }

  auto legacy_candidate = [&]() -> std::optional<std::string> {
    std::vector<const std::vector<std::string>*> lists;
    if (auto list = resolver.legacy_paths_.find(canonical); list != resolver.legacy_paths_.end())
      lists.push_back(&list->second);
    if (requested != canonical)
      if (auto list = resolver.legacy_paths_.find(requested); list != resolver.legacy_paths_.end())
        lists.push_back(&list->second);
    for (const auto* list : lists)
      for (const auto& candidate : *list)
        if (exists_with_execute_bit(candidate)) return candidate;
    return std::nullopt;
  };

  std::optional<std::string> found = find_executable(canonical);
  bool by_alias = false;
  if (!found && requested != canonical) {
    found = find_executable(requested);
    by_alias = found.has_value();
  }
  if (found && is_version_manager_shim(*found)) {
    if (auto system = legacy_candidate()) {
      logger()->info("Resolved '{}' to {} rather than the version manager's shim {}", requested, *system, *found);
      return answer(*system, ResolveSource::LegacyPath);
    }
  }
  if (found) {
    logger()->info("Resolved '{}' via system PATH{}: {}", requested, by_alias ? " (alias)" : "", *found);
    return answer(*found, ResolveSource::SystemPath);
  }

  if (auto candidate = legacy_candidate()) {
    logger()->warn("Resolved '{}' via DEPRECATED legacy path: {}. Consider adding to PATH or setting TOOL_{}_PATH",
                   requested, *candidate, env_stem(canonical));
    return answer(*candidate, ResolveSource::LegacyPath);
  }

  return std::unexpected(ResolveNotFound{requested, env_stem(requested)});
}

}  // namespace tool_resolver
