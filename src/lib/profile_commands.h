#pragma once
// Handlers of "list_profiles", "load_profile", "save_profile" and "delete_profile" (asynchronous).

#include "shell/call.h"

namespace kestrune::lib {

void handle_list_profiles(shell::Call call);
void handle_load_profile(shell::Call call);
void handle_save_profile(shell::Call call);
void handle_delete_profile(shell::Call call);

}  // namespace kestrune::lib
