#pragma once

namespace kestrune::app {

// Builds the desktop shell with its plugins, the set-up step and the command dispatch, builds
// the application context on its own thread, and runs the event loop until the application
// ends. Returns the process's exit status; fatal start-up faults end the process with 101.
int run();

}  // namespace kestrune::app
