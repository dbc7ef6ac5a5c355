#pragma once
// Hands the gallery and artifact stores to the areas that reach them through seams: the chat's
// gallery path lookup, the code-host export's artifact index, the video editor and the agent's
// media tools.

#include "shell/app_handle.h"

namespace kestrune::app {

void connect_media_stores(shell::AppHandle& app);

}  // namespace kestrune::app
