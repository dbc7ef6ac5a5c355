#pragma once
// Handlers of "set_api_key", "clear_api_key", "set_use_trellion", "set_use_proxy" and
// "get_api_key_status" (asynchronous).

#include "shell/call.h"

namespace kestrune::lib {

void handle_set_api_key(shell::Call call);
void handle_clear_api_key(shell::Call call);
void handle_set_use_trellion(shell::Call call);
void handle_set_use_proxy(shell::Call call);
void handle_get_api_key_status(shell::Call call);

}  // namespace kestrune::lib
