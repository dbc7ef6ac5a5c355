#include "lib/sign_in_commands.h"

#include "commands/auth/sign_in_flows.h"
#include "lib/command_args.h"

namespace kestrune::lib {
namespace {

using commands::auth::SignInServices;

// The services registered for the application (tests aim them at loopback fakes), else the
// settings from the environment with the desktop's opener.
SignInServices services_of(const shell::Call& call) {
  if (auto registered = call.app->state<SignInServices>()) return *registered;
  return commands::auth::default_sign_in_services();
}

}  // namespace

void handle_google_auth_start(shell::Call call) { answer(call, commands::auth::google_auth_start(services_of(call))); }

void handle_apple_auth_start(shell::Call call) { answer(call, commands::auth::apple_auth_start(services_of(call))); }

}  // namespace kestrune::lib
