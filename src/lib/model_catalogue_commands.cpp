/*
 * Answers queries about the model catalogue from the call's arguments alone, with no registered
 * state. Listing every model needs no argument, so that handler builds no Args and has no early
 * return.
 */
#include "lib/model_catalogue_commands.h"

#include "commands/models/model_commands.h"
#include "lib/command_args.h"

namespace kestrune::lib {

namespace models = commands::models;

void handle_get_all_models(shell::Call call) {
  // The list is wrapped as a success to give answer the value-or-string-error shape.
  answer(call, std::expected<std::vector<models::ModelInfo>, std::string>(models::get_all_models()));
}

void handle_get_models_for_category(shell::Call call) {
  Args args(call);
  auto category = args.take<std::string>("category");
  if (!args) return;
  answer(call, models::get_models_for_category(*category));
}

void handle_get_default_model(shell::Call call) {
  Args args(call);
  auto provider = args.take<std::string>("provider");
  auto category = args.take<std::string>("category");
  if (!args) return;
  answer(call, models::get_default_model(*provider, *category));
}

}  // namespace kestrune::lib
