#pragma once
// Handlers of "google_auth_start" and "apple_auth_start" (asynchronous): a browser sign-in to
// the maker's service, answered with the account session.

#include "shell/call.h"

namespace kestrune::lib {

void handle_google_auth_start(shell::Call call);
void handle_apple_auth_start(shell::Call call);

}  // namespace kestrune::lib
