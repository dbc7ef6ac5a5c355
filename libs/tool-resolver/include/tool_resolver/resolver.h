#pragma once
// Resolution of a tool name to an executable: the environment variable "TOOL_{NAME}_PATH", a
// configured path, the search path (canonical name, then the requested one) and fixed legacy
// candidates, in that order. Reads the environment and file status only; keeps no cache.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tool_resolver {

enum class ResolveSource : std::uint8_t { EnvironmentVariable, CustomPath, SystemPath, LegacyPath };

struct ResolvedTool {
  std::string name;  // as requested
  std::string path;  // as found, not canonicalized
  ResolveSource source = ResolveSource::SystemPath;
};

struct ResolveNotFound {
  std::string tool;      // as requested
  std::string env_stem;  // upper-cased, "-" replaced by "_"
};

class ToolResolver {
 public:
  // The library's defaults: node→nodejs, python3→python, pip3→pip, and the cargo, npm and python
  // candidates.
  static ToolResolver with_defaults();

  void add_alias(std::string alias, std::string canonical);
  void add_legacy_paths(const std::string& name, const std::vector<std::string>& paths);
  void set_custom_path(std::string canonical, std::string path);

  const std::unordered_map<std::string, std::string>& aliases() const { return aliases_; }
  const std::unordered_map<std::string, std::vector<std::string>>& legacy_paths() const { return legacy_paths_; }

 private:
  friend std::expected<ResolvedTool, ResolveNotFound> resolve_toolchain(const ToolResolver&, std::string_view);
  std::unordered_map<std::string, std::string> aliases_;
  std::unordered_map<std::string, std::string> custom_paths_;
  std::unordered_map<std::string, std::vector<std::string>> legacy_paths_;
};

// The name upper-cased (full Unicode) with every "-" replaced by "_": "g++" gives "G++".
std::string env_stem(std::string_view name);

std::expected<ResolvedTool, ResolveNotFound> resolve_toolchain(const ToolResolver& resolver, std::string_view name);

}  // namespace tool_resolver
