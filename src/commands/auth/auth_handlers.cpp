// The sign-in commands' handlers.
#include "commands/auth/auth_command_table.h"
#include "commands/auth/sign_in_flows.h"
#include "shell/bind.h"

namespace kestrune::commands::auth {
namespace {

// The services registered for the application (tests aim them at loopback fakes), else the
// settings from the environment with the desktop's opener.
SignInServices services_of(const shell::AppHandle& app) {
  if (auto registered = app.state<SignInServices>()) return *registered;
  return default_sign_in_services();
}

}  // namespace

const shell::Command google_auth_start_command =
    shell::bind<[](shell::AppHandle& app) { return google_auth_start(services_of(app)); }>;
const shell::Command apple_auth_start_command =
    shell::bind<[](shell::AppHandle& app) { return apple_auth_start(services_of(app)); }>;

}  // namespace kestrune::commands::auth
