/*
 * Connects the database settings calls to their bodies in commands::db_settings. Each handler
 * collects its arguments and registered state through Args, tests Args once, and only then
 * dereferences what it collected and answers. The status comes from the database handle and the
 * config from the application state; writing the config needs both, and the connection test
 * neither.
 */
#include "lib/db_settings_commands.h"

#include "commands/db_settings/db_settings.h"
#include "lib/command_args.h"
#include "state/app_state.h"

namespace kestrune::lib {
namespace db_settings = commands::db_settings;

void handle_db_status(shell::Call call) {
  Args args(call);
  auto database = args.state<db::DatabaseHandle>("database");
  if (!args) return;
  answer(call, db_settings::db_status(*database));
}

void handle_db_get_config(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, db_settings::db_get_config(*state));
}

void handle_db_set_config(shell::Call call) {
  Args args(call);
  auto mode = args.take<std::string>("mode");
  auto external_url = args.take_optional<std::string>("externalUrl");
  auto external_namespace = args.take_optional<std::string>("externalNamespace");
  auto auth_type = args.take<std::string>("authType");
  auto token = args.take_optional<std::string>("token");
  auto username = args.take_optional<std::string>("username");
  auto password = args.take_optional<std::string>("password");
  auto state = args.state<state::AppState>("state");
  auto database = args.state<db::DatabaseHandle>("database");
  // This one test covers all nine reads above, so every dereference has to stay below it.
  if (!args) return;
  // The optional fields are dereferenced once, which strips the layer that tells whether the read
  // worked and passes on the inner optional, so the body can still tell an absent token from an
  // empty one.
  db_settings::SetConfigArgs request{*mode, *external_url, *external_namespace,
                                     db_settings::AuthArgs{*auth_type, *token, *username, *password}};
  answer(call, db_settings::db_set_config(std::move(request), *state, *database));
}

void handle_db_test_connection(shell::Call call) {
  Args args(call);
  auto url = args.take<std::string>("url");
  auto auth_type = args.take<std::string>("authType");
  auto token = args.take_optional<std::string>("token");
  auto username = args.take_optional<std::string>("username");
  auto password = args.take_optional<std::string>("password");
  if (!args) return;
  // No registered state is handed over: the test works on the address and credentials of this
  // call.
  answer(call, db_settings::db_test_connection(*url, db_settings::AuthArgs{*auth_type, *token, *username, *password}));
}

}  // namespace kestrune::lib
