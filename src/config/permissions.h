#pragma once
// The permission catalogue: one manifest per shell service or plugin, naming the service's
// commands through "allow-" and "deny-" rules and grouping rules into named groups.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::config {

struct PermissionRule {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::uint64_t version = 0;  // 0: none
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // in stored order
};

struct ServiceManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionRule, std::less<>> rules;
  std::map<std::string, PermissionGroup, std::less<>> groups;
  std::optional<nlohmann::json> global_scope_schema;

  const PermissionRule* rule(std::string_view identifier) const;
  // "default" names the default group; any other identifier is looked up among the groups.
  const PermissionGroup* group(std::string_view identifier) const;
};

// Service key → manifest, in byte order of the key.
using ManifestMap = std::map<std::string, ServiceManifest, std::less<>>;

inline constexpr std::string_view kCommandKeyPrefix = "plugin:";

// "set_as_app_menu" → "allow-set-as-app-menu" / "deny-set-as-app-menu".
std::string allow_rule_id(std::string_view command);
std::string deny_rule_id(std::string_view command);

// "plugin:" + the service key without a leading "core:" + "|" + the command.
std::string command_key(std::string_view service_key, std::string_view command);

// A manifest whose rules are exactly an allow and a deny rule per command. Without default
// members the manifest has no default group.
ServiceManifest standard_manifest(const std::vector<std::string_view>& commands,
                                  const std::optional<std::vector<std::string_view>>& default_members);

// What a permission grants: the commands its rules allow and deny, under their command keys,
// and the scope values of its rules. A name is "service:identifier" for a rule or group of
// that service, or a bare identifier within `service_key`.
struct ResolvedPermission {
  std::set<std::string> allowed;  // command keys
  std::set<std::string> denied;
  std::vector<nlohmann::json> allowed_scope;
};
std::optional<ResolvedPermission> resolve_permission(const ManifestMap& manifests,
                                                     std::string_view name,
                                                     std::string_view service_key = {});

}  // namespace kestrune::config
