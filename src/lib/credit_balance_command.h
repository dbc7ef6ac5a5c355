#pragma once
// Handler of "get_credit_balance" (asynchronous).

#include "shell/call.h"

namespace kestrune::lib {

void handle_get_credit_balance(shell::Call call);

}  // namespace kestrune::lib
