#pragma once
// A headless application that answers only the gallery, media and artifact commands (so their
// tests need not link every area), with a fresh AppState and whatever further managed states a
// test registers.

#include <functional>

#include "commands/area_shell.h"
#include "commands/artifacts/artifact_command_table.h"
#include "commands/gallery/gallery_command_table.h"
#include "commands/media/media_command_table.h"

namespace kestrune::testing {

inline AccountShell make_media_shell(std::function<void(shell::AppHandle&)> extra = {}) {
  return make_area_shell({commands::gallery::kCommands, commands::media::kCommands, commands::artifacts::kCommands},
                         std::move(extra));
}

}  // namespace kestrune::testing
