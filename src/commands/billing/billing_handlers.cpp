// The billing commands' handlers.
#include "commands/billing/billing_command_table.h"
#include "commands/billing/credit_balance.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::billing {

// Binds the command to a captureless lambda that forwards the app state, leaving all the work to
// get_credit_balance.
const shell::Command get_credit_balance_command =
    shell::bind<[](state::AppState& state) { return get_credit_balance(state); }>;

}  // namespace kestrune::commands::billing
