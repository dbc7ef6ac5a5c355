#pragma once
// Runs the application in a GTK window whose WebKitGTK view shows the page from the app scheme.
// Calls from the page go through the same IpcRouter as in the headless shell.

#include <expected>
#include <string>
#include <vector>

#include "shell/app_builder.h"
#include "shell/context.h"

namespace kestrune::shell::gtk {

struct WindowShellOptions {
  // Lets WebKitWebDriver drive the main view. Off unless the process was started with
  // `--automation`.
  bool automation = false;

  // Texts the main window's page shows the user once it is up (a protection that is missing).
  std::vector<std::string> page_notices;

  // Reads the switches from the process's own command line.
  static WindowShellOptions from_process_arguments();
};

// Builds the application (plugins' set-up, then the set-up hook), opens the context's windows
// and runs the GTK main loop on the calling thread, which must be the main thread.
// Returns the exit status the application asked for (0 when its last window closed), or the
// reason it could not be built or run: no display, a failed set-up hook, no window to open.
// A restart asked for by the application replaces the process and does not return.
std::expected<int, std::string> run_window_app(AppBuilder builder, ShellContext context,
                                               WindowShellOptions options = {});

}  // namespace kestrune::shell::gtk
