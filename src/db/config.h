#pragma once
// The database settings file db_config.json in the application data folder: where the store
// lives (embedded, or an external server with its namespace and sign-in). It holds the
// server's password or token, so it is written readable by its owner only, and no part of
// the program logs it or returns it in an answer.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "records/records.h"

namespace kestrune::db {

enum class DbMode { embedded, external };

struct AuthNone {
  bool operator==(const AuthNone&) const = default;
};
struct AuthCredentials {
  std::string username;
  std::string password;
  bool operator==(const AuthCredentials&) const = default;
};
struct AuthJwt {
  std::string token;
  bool operator==(const AuthJwt&) const = default;
};
// How to sign in to the external server; JSON {"type": "none" | "credentials" | "jwt", ...}.
struct ExternalAuth : std::variant<AuthNone, AuthCredentials, AuthJwt> {
  using variant::variant;
  // "none", "credentials" or "jwt".
  const char* type_name() const;
};

struct DbConfig {
  DbMode mode = DbMode::embedded;
  std::optional<std::string> external_url;
  std::optional<std::string> external_namespace;
  ExternalAuth external_auth = AuthNone{};
};

inline auto describe(records::For<DbMode> e) {
  return e.named("DbMode", {{DbMode::embedded, "embedded"}, {DbMode::external, "external"}});
}

inline auto describe(records::For<ExternalAuth> e) {
  // This order is the one the unknown-variant error lists.
  return e.internally_tagged("ExternalAuth", "type",
                             e.fields<AuthJwt>("Jwt", "jwt", e.required("token", &AuthJwt::token)),
                             e.fields<AuthCredentials>("Credentials", "credentials",
                                                       e.required("username", &AuthCredentials::username),
                                                       e.required("password", &AuthCredentials::password)),
                             e.unit<AuthNone>("none", "None"));
}

inline auto describe(records::For<DbConfig> r) {
  return r.record("DbConfig", r.required("mode", &DbConfig::mode), r.optional("external_url", &DbConfig::external_url),
                  r.optional("external_namespace", &DbConfig::external_namespace),
                  r.defaulted("external_auth", &DbConfig::external_auth));
}

inline constexpr const char* kDbConfigFile = "db_config.json";

// Never fails: a missing, unreadable or invalid file gives the default settings.
DbConfig load_db_config(const std::filesystem::path& data_dir);

// Errors: "mkdir: ", "serialize: " or "write: " followed by the system's text.
std::expected<void, std::string> save_db_config(const std::filesystem::path& data_dir, const DbConfig& config);

// The settings file's text: two-space indentation, keys in declared order, no final newline.
std::string db_config_text(const DbConfig& config);
// Reads the file's text by the file's rules; an error names the first fault.
std::expected<DbConfig, std::string> parse_db_config(std::string_view text);

}  // namespace kestrune::db
