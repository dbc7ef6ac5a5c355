/*
 * Answers the call with the credit balance worked out from the registered application state; the
 * body does not run unless that state was obtained.
 */
#include "lib/credit_balance_command.h"

#include "commands/billing/credit_balance.h"
#include "lib/command_args.h"

namespace kestrune::lib {

void handle_get_credit_balance(shell::Call call) {
  Args args(call);
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, commands::billing::get_credit_balance(*state));
}

}  // namespace kestrune::lib
