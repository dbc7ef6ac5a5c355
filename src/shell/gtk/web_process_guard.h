#pragma once
// The window's web processes load web_process_guard.c, which makes each of them unreadable to the
// programs the app starts, as the app makes itself (see process/unreadable_self.h).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrune::shell::gtk {

inline constexpr const char* web_process_guard_library = "kestrune_web_process_guard.so";
// What the library writes when it is checked (process/guard_probe.h).
inline constexpr const char* web_process_guard_mark = "kestrune_web_process_guard";

// Where the library is looked for, in order: the folder "web-process-extensions" beside the
// program (a program copied or installed with its files; WebKit loads every library of the folder
// it is given, so the library has one of its own), then the build's own folder.
std::vector<std::filesystem::path> web_process_guard_places(const std::optional<std::filesystem::path>& program_folder,
                                                            const std::filesystem::path& build_folder);
// The first of those places that holds the library: the library itself, checked by its mark.
std::optional<std::filesystem::path> find_web_process_guard_folder(
    const std::optional<std::filesystem::path>& program_folder, const std::filesystem::path& build_folder);

// The same for the running program and this build.
std::vector<std::filesystem::path> web_process_guard_places();
std::optional<std::filesystem::path> web_process_guard_folder();

// A library that keeps the other programs of the user out of a process of the app, not found.
struct MissingGuard {
  std::string library;                        // its file name
  std::vector<std::filesystem::path> places;  // each file it was looked for as, in order
  std::string exposed;                        // what those programs can read without it
  std::vector<std::filesystem::path> not_guards = {};  // of `places`, those holding a file that is not it
};

// The page's notice, in words, of the libraries that were not found (naming a file in their place
// that is not the library); nothing when none is missing.
std::optional<std::string> missing_guards_notice(const std::vector<MissingGuard>& missing);

// Has every web process of `context` load the library; call before the context's first view.
// False (and a warning in the log) when the library was not found.
bool guard_web_processes(WebKitWebContext* context);

}  // namespace kestrune::shell::gtk
