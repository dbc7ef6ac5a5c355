#pragma once
// Hands work to the GTK main thread: GTK and WebKit objects are touched only there.

#include <functional>

namespace kestrune::shell::gtk {

// Records the calling thread as the one that runs the GTK main loop.
void adopt_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, otherwise from the main loop
// as soon as it is free (never before the loop runs). Safe from any thread.
void run_on_main(std::move_only_function<void()> work);

}  // namespace kestrune::shell::gtk
