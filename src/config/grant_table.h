#pragma once
// The main window's permissions in resolved form: for each command key the page may call,
// the entries that say from which window and which kind of page.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/glob.h"

namespace kestrune::config {

// Where a call may come from: the application's own pages, or remote pages whose address
// matches a pattern.
struct ExecutionContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::optional<GlobPattern> url;  // Remote only

  static ExecutionContext local() { return {}; }
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

// Allowed and denied scope values, handed to the command that asks for them.
struct ScopeValues {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct GrantTable {
  CommandGrants allowed_commands;
  CommandGrants denied_commands;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
  bool application_commands_included = false;
};

// The 123 granted command keys (131 entries), the opener's global link scope, nothing denied.
GrantTable build_grant_table();

}  // namespace kestrune::config
