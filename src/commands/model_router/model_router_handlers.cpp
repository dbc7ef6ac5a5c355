// The route advice command's handler.
#include "commands/model_router/model_route.h"
#include "commands/model_router/model_router_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::model_router {

const shell::Command model_route_command = shell::bind<[](const RouteRequest& request, state::AppState& state) {
  return model_route(request, state);
}>;

}  // namespace kestrune::commands::model_router
