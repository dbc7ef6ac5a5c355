#pragma once
// The window's web processes load web_process_guard.c, which makes each of them unreadable to the
// programs the app starts, as the app makes itself (see process/unreadable_self.h).

#include <filesystem>
#include <optional>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrune::shell::gtk {

// The folder holding the library: "web-process-extensions" beside the running program when it is
// there (a program installed with its files), else the build's own; nullopt when neither holds it.
std::optional<std::filesystem::path> web_process_guard_folder();

// Has every web process of `context` load the library; call before the context's first view.
// False (and a warning in the log) when the library was not found.
bool guard_web_processes(WebKitWebContext* context);

}  // namespace kestrune::shell::gtk
