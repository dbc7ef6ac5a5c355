/*
 * Judges calls from pages against the grant table. The page address becomes a CallOrigin,
 * check_call() weighs denials before grants, and the grants it returns carry the ids of the scopes
 * that check_open() then decodes and passes on. The tables stay unchanged after construction and
 * are read without a lock; only the two caches of decoded scopes change, under one shared mutex.
 */
#include "config/command_authority.h"

#include <algorithm>

#include "shell/ipc_router.h"

namespace kestrune::config {
namespace {

// Local grants serve only the application's own pages and remote grants only other pages whose
// address matches. A remote grant without a URL pattern therefore fits nothing.
bool context_fits(const ExecutionContext& context, const CallOrigin& origin) {
  if (context.kind == ExecutionContext::Kind::Local) return origin.local;
  return !origin.local && context.url && context.url->matches(origin.url);
}

// An empty pattern list matches no label, so a grant with neither windows nor webviews never
// applies.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(label); });
}

CallOrigin origin_of(std::string_view page_url) {
  return shell::is_app_origin(page_url) ? CallOrigin::local_page() : CallOrigin::remote_page(std::string(page_url));
}

// One shared instance stands for every missing scope, so callers always get a non-null pointer on
// success and nothing needs caching.
const std::shared_ptr<const DecodedScope>& empty_scope() {
  static const auto empty = std::make_shared<const DecodedScope>();
  return empty;
}

}  // namespace

std::string not_allowed_by_acl(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Each move takes a different member of grants, so reading application_commands_included
// afterwards is still valid.
CommandAuthority::CommandAuthority(ManifestMap manifests, GrantTable grants)
    : manifests_(std::move(manifests)),
      allowed_(std::move(grants.allowed_commands)),
      denied_(std::move(grants.denied_commands)),
      command_scopes_(std::move(grants.command_scopes)),
      global_scopes_(std::move(grants.global_scopes)),
      application_commands_included_(grants.application_commands_included) {}

std::expected<std::vector<CommandGrant>, std::string> CommandAuthority::check_call(
    std::string_view command, std::string_view window, std::string_view webview,
    const CallOrigin& origin) const {
  // The tables never change after start, so the look-ups need no lock.
  if (auto denied = denied_.find(command); denied != denied_.end()) {
    // A denial is tested on its context alone. Its window and webview patterns play no part, so a
    // fitting denial blocks the command in every window, whatever the grants say.
    bool applies = std::ranges::any_of(denied->second, [&](const CommandGrant& grant) {
      return context_fits(grant.context, origin);
    });
    if (applies) return std::unexpected(not_allowed_by_acl(command));
  }
  auto allowed = allowed_.find(command);
  if (allowed == allowed_.end()) return std::unexpected(not_allowed_by_acl(command));

  std::vector<CommandGrant> applying;
  for (const CommandGrant& grant : allowed->second) {
    if (!context_fits(grant.context, origin)) continue;
    // One match is enough: a grant for window "main" covers each webview in it, even with no
    // webview pattern.
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window)) {
      applying.push_back(grant);
    }
  }
  if (applying.empty()) return std::unexpected(not_allowed_by_acl(command));
  return applying;
}

std::expected<std::shared_ptr<const DecodedScope>, std::string> CommandAuthority::command_scope_of(
    std::uint64_t scope_id) const {
  // Held through the decoding as well, so two threads asking for the same id cannot both decode
  // it.
  std::lock_guard lock(cache_mutex_);
  if (auto cached = command_scope_cache_.find(scope_id); cached != command_scope_cache_.end()) {
    return cached->second;
  }
  auto values = command_scopes_.find(scope_id);
  if (values == command_scopes_.end()) return empty_scope();
  auto decoded = decode_scope(values->second.allowed, values->second.denied);
  // Failures are not cached; the next request decodes the values again and reports the error
  // again.
  if (!decoded) return std::unexpected(decoded.error());
  auto shared = std::make_shared<const DecodedScope>(std::move(*decoded));
  command_scope_cache_.emplace(scope_id, shared);
  return shared;
}

// Works like command_scope_of(), but keyed by service name. The cache compares transparently, so a
// hit needs no temporary std::string.
std::expected<std::shared_ptr<const DecodedScope>, std::string> CommandAuthority::global_scope_of(
    std::string_view service) const {
  std::lock_guard lock(cache_mutex_);
  if (auto cached = global_scope_cache_.find(service); cached != global_scope_cache_.end()) {
    return cached->second;
  }
  auto values = global_scopes_.find(service);
  if (values == global_scopes_.end()) return empty_scope();
  auto decoded = decode_scope(values->second.allowed, values->second.denied);
  if (!decoded) return std::unexpected(decoded.error());
  auto shared = std::make_shared<const DecodedScope>(std::move(*decoded));
  global_scope_cache_.emplace(std::string(service), shared);
  return shared;
}

std::optional<std::string> CommandAuthority::refuse(std::string_view command,
                                                    std::string_view window,
                                                    std::string_view url) const {
  // Names without the prefix pass unchecked unless the grant table includes the application's
  // commands; then they need a grant like the others.
  if (!command.starts_with(kCommandKeyPrefix) && !application_commands_included_) {
    return std::nullopt;
  }
  auto checked = check_call(command, window, window, origin_of(url));
  if (!checked) return checked.error();
  return std::nullopt;
}

std::expected<void, std::string> CommandAuthority::check_open(std::string_view command, std::string_view window,
                                                              std::string_view page_url,
                                                              shell::plugins::OpenTarget kind,
                                                              std::string_view target,
                                                              const std::optional<std::string>& with) const {
  std::vector<std::shared_ptr<const DecodedScope>> scopes;
  const std::string key = "plugin:opener|" + std::string(command);
  if (auto grants = check_call(key, window, window, origin_of(page_url))) {
    for (const auto& grant : *grants) {
      // A grant without a scope id allows the call but adds no values of its own.
      if (!grant.scope_id) continue;
      auto scope = command_scope_of(*grant.scope_id);
      if (!scope) return std::unexpected(scope.error());
      scopes.push_back(*scope);
    }
  }
  auto global = global_scope_of("opener");
  if (!global) return std::unexpected(global.error());
  scopes.push_back(*global);

  // These plain pointers borrow from the shared pointers in scopes, which must stay alive until
  // the check below has returned.
  std::vector<const DecodedScope*> applying;
  for (const auto& scope : scopes) applying.push_back(scope.get());
  // The qualifier is needed: a bare check_open would find this member function and hide the free
  // one.
  return config::check_open(applying, kind, target, with);
}

}  // namespace kestrune::config
