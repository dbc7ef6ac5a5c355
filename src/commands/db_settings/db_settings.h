#pragma once
// The four database settings commands: what the live handle is connected to, what the settings
// file says, saving new settings and switching the live handle at once, and trying a server.
// No answer ever carries the user name, password or token, nor an address's user-info (shown
// as "***"; given back so, it stands for the saved address).

#include <expected>
#include <optional>
#include <string>

#include "db/database.h"
#include "records/declare.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::db_settings {

struct DbStatus {
  std::string mode;
  bool connected = true;
  bool is_external = false;
  std::optional<std::string> url;
  bool memory_ready = true;
};
inline auto describe(records::For<DbStatus> r) {
  return r.record("DbStatus", r.required("mode", &DbStatus::mode), r.required("connected", &DbStatus::connected),
                  r.required("isExternal", &DbStatus::is_external), r.optional("url", &DbStatus::url),
                  r.required("memoryReady", &DbStatus::memory_ready));
}

struct DbConfigInfo {
  std::string mode;
  std::optional<std::string> external_url;
  std::optional<std::string> external_namespace;
  std::string auth_type;
  bool is_external = false;
  bool connected = true;
};
inline auto describe(records::For<DbConfigInfo> r) {
  return r.record("DbConfigInfo", r.required("mode", &DbConfigInfo::mode),
                  r.optional("externalUrl", &DbConfigInfo::external_url),
                  r.optional("externalNamespace", &DbConfigInfo::external_namespace),
                  r.required("authType", &DbConfigInfo::auth_type), r.required("isExternal", &DbConfigInfo::is_external),
                  r.required("connected", &DbConfigInfo::connected));
}

// The sign-in arguments as the page sends them.
struct AuthArgs {
  std::string auth_type;
  std::optional<std::string> token;
  std::optional<std::string> username;
  std::optional<std::string> password;
};

struct SetConfigArgs {
  std::string mode;
  std::optional<std::string> external_url;
  std::optional<std::string> external_namespace;
  AuthArgs auth;
};

// The application data folder, or "App data directory not set".
std::expected<std::string, std::string> require_app_data_dir(state::AppState& state);

std::expected<DbStatus, std::string> db_status(db::DatabaseHandle& database);
std::expected<DbConfigInfo, std::string> db_get_config(state::AppState& state);
std::expected<DbConfigInfo, std::string> db_set_config(SetConfigArgs args, state::AppState& state,
                                                       db::DatabaseHandle& database);
std::expected<std::string, std::string> db_test_connection(const std::string& url, const AuthArgs& auth);

}  // namespace kestrune::commands::db_settings
