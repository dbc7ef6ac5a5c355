#pragma once
// Link scopes: the opener's allowed links ("mailto:*", "tel:*", "http://*", "https://*") as
// scope values, their decoded form, and the test that decides whether a link or a path may be
// opened.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/glob.h"
#include "shell/plugins/opener_scope.h"

namespace kestrune::config {

// The four scope values of the opener's rule "allow-default-urls": {"url": pattern} each.
std::vector<nlohmann::json> default_url_scope();

// Which application an entry admits: missing (only when none is named), any (true), none
// (false), or exactly the named one.
struct AppCondition {
  std::variant<std::monostate, bool, std::string> value;

  bool holds(const std::optional<std::string>& with) const;
};

struct ScopeEntry {
  using Kind = shell::plugins::OpenTarget;
  Kind kind = Kind::Url;
  GlobPattern pattern;
  AppCondition app;
};

struct DecodedScope {
  std::vector<ScopeEntry> allowed;
  std::vector<ScopeEntry> denied;
};

// Decodes one scope value: an object with "url" or "path" (a glob pattern) and an optional
// "app" (true, false or an application's name).
std::expected<ScopeEntry, std::string> decode_scope_entry(const nlohmann::json& value);
std::expected<DecodedScope, std::string> decode_scope(const std::vector<nlohmann::json>& allowed,
                                                      const std::vector<nlohmann::json>& denied);

// The opener's test over every scope that applies to the call: a link against the "url" entries,
// a path against the "path" entries. The refusal is shell::plugins::open_refusal.
std::expected<void, std::string> check_open(const std::vector<const DecodedScope*>& scopes,
                                            ScopeEntry::Kind kind, std::string_view target,
                                            const std::optional<std::string>& with);

}  // namespace kestrune::config
