// The database settings commands' handlers: each binds its arguments and states to its body.
#include "commands/db_settings/db_settings.h"
#include "commands/db_settings/db_settings_command_table.h"
#include "db/database.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::db_settings {

// The sign-in keys as the page sends them, flattened into both commands' arguments.
inline auto describe(records::For<AuthArgs> r) {
  return r.record("AuthArgs", r.required("authType", &AuthArgs::auth_type), r.defaulted("token", &AuthArgs::token),
                  r.defaulted("username", &AuthArgs::username), r.defaulted("password", &AuthArgs::password));
}

inline auto describe(records::For<SetConfigArgs> r) {
  using A = SetConfigArgs;
  return r.record("DbSetConfigArgs", r.required("mode", &A::mode), r.optional("externalUrl", &A::external_url),
                  r.optional("externalNamespace", &A::external_namespace), r.required_from(&A::auth, "authType"),
                  r.defaulted_from(&A::auth, {"token", "username", "password"}));
}

namespace {

struct TestConnectionArgs {
  std::string url;
  AuthArgs auth;
};
inline auto describe(records::For<TestConnectionArgs> r) {
  using A = TestConnectionArgs;
  return r.record("DbTestConnectionArgs", r.required("url", &A::url), r.required_from(&A::auth, "authType"),
                  r.defaulted_from(&A::auth, {"token", "username", "password"}));
}

}  // namespace

const shell::Command db_status_command = shell::bind<[](db::DatabaseHandle& database) { return db_status(database); }>;
const shell::Command db_get_config_command = shell::bind<[](state::AppState& state) { return db_get_config(state); }>;
const shell::Command db_set_config_command =
    shell::bind<[](SetConfigArgs args, state::AppState& state, db::DatabaseHandle& database) {
      return db_set_config(std::move(args), state, database);
    }>;
const shell::Command db_test_connection_command =
    shell::bind<[](const TestConnectionArgs& args) { return db_test_connection(args.url, args.auth); }>;

}  // namespace kestrune::commands::db_settings
