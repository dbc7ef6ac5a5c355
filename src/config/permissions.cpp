#include "config/permissions.h"

#include <algorithm>

namespace kestrune::config {
namespace {

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::ranges::replace(out, '_', '-');
  return out;
}

bool resolve_into(const ManifestMap& manifests, std::string_view name,
                  std::string_view service_key, ResolvedPermission& out, int depth) {
  if (depth > 16) return false;  // a group cycle; none exists in the built-in catalogue
  std::string_view service = service_key;
  std::string_view identifier = name;
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) {
    service = name.substr(0, colon);
    identifier = name.substr(colon + 1);
  }
  auto manifest = manifests.find(service);
  if (manifest == manifests.end()) return false;

  if (const PermissionRule* rule = manifest->second.rule(identifier)) {
    for (const auto& command : rule->allowed_commands) out.allowed.insert(command_key(service, command));
    for (const auto& command : rule->denied_commands) out.denied.insert(command_key(service, command));
    if (rule->allowed_scope) {
      out.allowed_scope.insert(out.allowed_scope.end(), rule->allowed_scope->begin(),
                               rule->allowed_scope->end());
    }
    return true;
  }
  if (const PermissionGroup* group = manifest->second.group(identifier)) {
    for (const auto& member : group->members) {
      if (!resolve_into(manifests, member, service, out, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

const PermissionRule* ServiceManifest::rule(std::string_view identifier) const {
  auto found = rules.find(identifier);
  return found == rules.end() ? nullptr : &found->second;
}

const PermissionGroup* ServiceManifest::group(std::string_view identifier) const {
  if (identifier == "default") return default_group ? &*default_group : nullptr;
  auto found = groups.find(identifier);
  return found == groups.end() ? nullptr : &found->second;
}

std::string allow_rule_id(std::string_view command) { return "allow-" + hyphenated(command); }
std::string deny_rule_id(std::string_view command) { return "deny-" + hyphenated(command); }

std::string command_key(std::string_view service_key, std::string_view command) {
  if (service_key.starts_with("core:")) service_key.remove_prefix(5);
  std::string key(kCommandKeyPrefix);
  key.append(service_key).append("|").append(command);
  return key;
}

ServiceManifest standard_manifest(const std::vector<std::string_view>& commands,
                                  const std::optional<std::vector<std::string_view>>& default_members) {
  ServiceManifest manifest;
  if (default_members) {
    PermissionGroup group{"default", "", {}};
    group.members.assign(default_members->begin(), default_members->end());
    manifest.default_group = std::move(group);
  }
  for (std::string_view command : commands) {
    PermissionRule allow;
    allow.identifier = allow_rule_id(command);
    allow.allowed_commands.emplace_back(command);
    PermissionRule deny;
    deny.identifier = deny_rule_id(command);
    deny.denied_commands.emplace_back(command);
    manifest.rules.insert_or_assign(allow.identifier, std::move(allow));
    manifest.rules.insert_or_assign(deny.identifier, std::move(deny));
  }
  return manifest;
}

std::optional<ResolvedPermission> resolve_permission(const ManifestMap& manifests,
                                                     std::string_view name,
                                                     std::string_view service_key) {
  ResolvedPermission out;
  if (!resolve_into(manifests, name, service_key, out, 0)) return std::nullopt;
  return out;
}

}  // namespace kestrune::config
