#pragma once
// Handlers of the key commands (all asynchronous).

#include "shell/call.h"

namespace kestrune::commands::keys {

void handle_set_api_key(shell::Call call);
void handle_clear_api_key(shell::Call call);
void handle_set_use_trellion(shell::Call call);
void handle_set_use_proxy(shell::Call call);
void handle_get_api_key_status(shell::Call call);

}  // namespace kestrune::commands::keys
