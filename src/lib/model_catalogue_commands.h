#pragma once
// Handlers of "get_all_models", "get_models_for_category" and "get_default_model" (synchronous):
// the page fills its model pickers from the built-in catalogue.

#include "shell/call.h"

namespace kestrune::lib {

void handle_get_all_models(shell::Call call);
void handle_get_models_for_category(shell::Call call);
void handle_get_default_model(shell::Call call);

}  // namespace kestrune::lib
