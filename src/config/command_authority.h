#pragma once
// Decides, for every "plugin:" call from the page, whether the grant table lets it through,
// and hands the scope values of the granted permissions to the commands that use them.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/grant_table.h"
#include "config/permissions.h"
#include "config/url_scope.h"
#include "shell/context.h"
#include "shell/plugins/opener_scope.h"

namespace kestrune::config {

// The page a call comes from: one of the application's own pages, or any other page.
struct CallOrigin {
  bool local = true;
  std::string url;  // the remote page's address

  static CallOrigin local_page() { return {}; }
  static CallOrigin remote_page(std::string url) { return {false, std::move(url)}; }
};

class CommandAuthority : public shell::CommandAuthority, public shell::plugins::OpenerScope {
 public:
  CommandAuthority(ManifestMap manifests, GrantTable grants);

  // The entries that let this call through (copies, in stored order, at least one), or the
  // refusal "Command <name> not allowed by ACL".
  std::expected<std::vector<CommandGrant>, std::string> check_call(std::string_view command,
                                                                   std::string_view window,
                                                                   std::string_view webview,
                                                                   const CallOrigin& origin) const;

  bool application_commands_included() const { return application_commands_included_; }

  // Decoded on first request and shared afterwards. A service or id without scope values gets
  // an empty scope; values that do not decode make the asking command fail.
  std::expected<std::shared_ptr<const DecodedScope>, std::string> command_scope_of(
      std::uint64_t scope_id) const;
  std::expected<std::shared_ptr<const DecodedScope>, std::string> global_scope_of(
      std::string_view service) const;

  // shell::CommandAuthority: only "plugin:" names are looked up (the program's own commands
  // go straight to its dispatcher). The shell gives every webview its window's label.
  std::optional<std::string> refuse(std::string_view command, std::string_view window,
                                    std::string_view url) const override;

  // shell::plugins::OpenerScope: the command scopes of the entries that let the call through,
  // and the opener's global scope.
  std::expected<void, std::string> check_open(std::string_view command, std::string_view window,
                                              std::string_view page_url, shell::plugins::OpenTarget kind,
                                              std::string_view target,
                                              const std::optional<std::string>& with) const override;

  const ManifestMap& manifests() const { return manifests_; }

 private:
  using ScopeCache = std::map<std::string, std::shared_ptr<const DecodedScope>, std::less<>>;

  ManifestMap manifests_;
  CommandGrants allowed_;
  CommandGrants denied_;
  std::map<std::uint64_t, ScopeValues> command_scopes_;
  std::map<std::string, ScopeValues, std::less<>> global_scopes_;
  bool application_commands_included_ = false;

  mutable std::mutex cache_mutex_;
  mutable std::map<std::uint64_t, std::shared_ptr<const DecodedScope>> command_scope_cache_;
  mutable ScopeCache global_scope_cache_;
};

std::string not_allowed_by_acl(std::string_view command);

}  // namespace kestrune::config
