/*
 * Turns JSON scope values into compiled entries and tests requests to open something against them.
 * decode_scope hands each value to decode_scope_entry and stops at the first failure, so a scope
 * is decoded whole or not at all. check_open then wants at least one applicable allow entry and no
 * applicable deny entry over the scopes it is given.
 */
#include "config/url_scope.h"

namespace kestrune::config {

std::vector<nlohmann::json> default_url_scope() {
  std::vector<nlohmann::json> values;
  // No "app" member is set, so once decoded these entries admit only calls that name no
  // application.
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    nlohmann::json entry = nlohmann::json::object();
    entry["url"] = pattern;
    values.push_back(std::move(entry));
  }
  return values;
}

// The variant starts as monostate, which is how an entry without "app" arrives here. True holds
// with or without a named application; false holds for neither, so a deny entry with "app": false
// denies nothing.
bool AppCondition::holds(const std::optional<std::string>& with) const {
  if (std::holds_alternative<std::monostate>(value)) return !with.has_value();
  if (const bool* any = std::get_if<bool>(&value)) return *any;
  return with.has_value() && *with == std::get<std::string>(value);
}

std::expected<ScopeEntry, std::string> decode_scope_entry(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("invalid scope entry: expected an object");
  ScopeEntry entry;
  const nlohmann::json* pattern = nullptr;
  // "url" is looked up first: an object with both members becomes a link entry and its "path" is
  // ignored.
  if (auto url = value.find("url"); url != value.end()) {
    entry.kind = ScopeEntry::Kind::Url;
    pattern = &*url;
  } else if (auto path = value.find("path"); path != value.end()) {
    entry.kind = ScopeEntry::Kind::Path;
    pattern = &*path;
  } else {
    return std::unexpected("invalid scope entry: expected a \"url\" or a \"path\" member");
  }
  if (!pattern->is_string()) return std::unexpected("invalid scope entry: the pattern is not a text");
  auto compiled = GlobPattern::compile(pattern->get<std::string>());
  if (!compiled) return std::unexpected("invalid scope entry: " + compiled.error());
  entry.pattern = std::move(*compiled);

  // A member that is present but null is not treated as missing; it reaches the error below.
  if (auto app = value.find("app"); app != value.end()) {
    if (app->is_boolean()) {
      entry.app.value = app->get<bool>();
    } else if (app->is_string()) {
      entry.app.value = app->get<std::string>();
    } else {
      return std::unexpected("invalid scope entry: \"app\" must be a boolean or a text");
    }
  }
  return entry;
}

std::expected<DecodedScope, std::string> decode_scope(const std::vector<nlohmann::json>& allowed,
                                                      const std::vector<nlohmann::json>& denied) {
  DecodedScope scope;
  for (const auto& value : allowed) {
    auto entry = decode_scope_entry(value);
    if (!entry) return std::unexpected(entry.error());
    scope.allowed.push_back(std::move(*entry));
  }
  for (const auto& value : denied) {
    auto entry = decode_scope_entry(value);
    if (!entry) return std::unexpected(entry.error());
    scope.denied.push_back(std::move(*entry));
  }
  return scope;
}

std::expected<void, std::string> check_open(const std::vector<const DecodedScope*>& scopes,
                                            ScopeEntry::Kind kind, std::string_view target,
                                            const std::optional<std::string>& with) {
  auto applies = [&](const ScopeEntry& entry) {
    return entry.kind == kind && entry.pattern.matches(target) && entry.app.holds(with);
  };
  bool denied = false, allowed = false;
  // Both flags are gathered over all scopes before the decision, so a deny in one scope overrides
  // an allow in another, whatever their order.
  for (const DecodedScope* scope : scopes) {
    for (const auto& entry : scope->denied) denied = denied || applies(entry);
    for (const auto& entry : scope->allowed) allowed = allowed || applies(entry);
  }
  // With no scopes, or none that applies, `allowed` stays false and the request is refused.
  if (denied || !allowed) return std::unexpected(shell::plugins::open_refusal(kind, target, with));
  return {};
}

}  // namespace kestrune::config
