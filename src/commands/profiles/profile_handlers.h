#pragma once
// Handlers of the profile commands (all asynchronous).

#include "shell/call.h"

namespace kestrune::commands::profiles {

void handle_list_profiles(shell::Call call);
void handle_load_profile(shell::Call call);
void handle_save_profile(shell::Call call);
void handle_delete_profile(shell::Call call);

}  // namespace kestrune::commands::profiles
