/*
 * Handlers that set or clear a provider's key, flip the trellion switch and report key status, all
 * working on the one registered application state. Each reads what it needs first and leaves that
 * state untouched if any read fails.
 */
#include "lib/key_commands.h"

#include "commands/keys/key_commands.h"
#include "commands/keys/key_status.h"
#include "lib/command_args.h"

namespace kestrune::lib {

using namespace commands::keys;

void handle_set_api_key(shell::Call call) {
  Args args(call);
  auto provider = args.take<std::string>("provider");
  auto key = args.take<std::string>("key");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, set_api_key(*state, *provider, *key));
}

void handle_clear_api_key(shell::Call call) {
  Args args(call);
  auto provider = args.take<std::string>("provider");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, clear_api_key(*state, *provider));
}

void handle_set_use_trellion(shell::Call call) {
  Args args(call);
  auto enabled = args.take<bool>("enabled");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, set_use_trellion(*state, *enabled));
}

// A second name for the same switch: the call is moved on whole, so it takes the same "enabled"
// argument and the other handler gives the only answer.
void handle_set_use_proxy(shell::Call call) { handle_set_use_trellion(std::move(call)); }

void handle_get_api_key_status(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  // The status is wrapped as the success side of an expected, because the lookup has no error of
  // its own to report.
  answer(call, std::expected<ApiKeyStatus, std::string>(get_api_key_status(*state)));
}

}  // namespace kestrune::lib
