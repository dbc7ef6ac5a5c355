/*
 * Finds the folder whose guard library passes the probe and points the WebKit context at it, or
 * words a notice about libraries that were not found. The list of places drives the search, and
 * the first folder that passes wins. The result for the running program is kept for the life of
 * the process, so every caller sees the same answer.
 */
#include "shell/gtk/web_process_guard.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <system_error>
#include <vector>

#include "base/program_folder.h"
#include "process/guard_probe.h"

namespace kestrune::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "web-process-extensions";

// The library itself, not only a file of its name: an empty file or another library there would
// leave the web processes readable without a word.
bool holds_library(const fs::path& folder) {
  // With the error code, a path that cannot be examined counts as not holding the library instead
  // of throwing. The probe runs only once the path is known to be a regular file.
  std::error_code error;
  const fs::path library = folder / web_process_guard_library;
  return fs::is_regular_file(library, error) &&
         process::is_guard_library(library, web_process_guard_mark, process::GuardLoad::opened);
}

}  // namespace

std::vector<fs::path> web_process_guard_places(const std::optional<fs::path>& program_folder,
                                               const fs::path& build_folder) {
  std::vector<fs::path> places;
  // Only the program's folder gets the subfolder; the build folder is searched as it stands.
  // Without a program folder the build folder is the sole place.
  if (program_folder) places.push_back(*program_folder / kFolderName);
  places.push_back(build_folder);
  return places;
}

std::optional<fs::path> find_web_process_guard_folder(const std::optional<fs::path>& program_folder,
                                                      const fs::path& build_folder) {
  for (const auto& place : web_process_guard_places(program_folder, build_folder))
    if (holds_library(place)) return place;
  return std::nullopt;
}

std::vector<fs::path> web_process_guard_places() {
  return web_process_guard_places(base::running_program_folder(), KESTRUNE_WEB_PROCESS_GUARD_DIR);
}

// Checked once: the page's notice and the window's context ask for it.
std::optional<fs::path> web_process_guard_folder() {
  // A failed search is kept too, so a library put in place later is found only after a new start.
  static const auto found =
      find_web_process_guard_folder(base::running_program_folder(), KESTRUNE_WEB_PROCESS_GUARD_DIR);
  return found;
}

// Builds one sentence for each guard. Library "a.so" with places /x and /y and exposed "p is
// readable" adds " a.so was found neither at /x nor at /y, so p is readable."
std::optional<std::string> missing_guards_notice(const std::vector<MissingGuard>& missing) {
  if (missing.empty()) return std::nullopt;
  std::string text = "Kestrune is running without a protection it should have.";
  for (const auto& guard : missing) {
    text += " " + guard.library + " was ";
    const auto& places = guard.places;
    if (places.size() == 1) {
      text += "not found at " + places.front().string();
    } else if (places.size() == 2) {
      text += "found neither at " + places.front().string() + " nor at " + places.back().string();
    } else {
      text += "found at none of ";
      for (std::size_t i = 0; i < places.size(); ++i) text += (i ? ", " : "") + places[i].string();
    }
    // This wording depends on how many places hold a wrong file, not on how many were searched;
    // with none, nothing is added.
    if (guard.not_guards.size() == 1) {
      text += " (the file at " + guard.not_guards.front().string() + " is not that library)";
    } else if (!guard.not_guards.empty()) {
      text += " (the files there are not that library)";
    }
    text += ", so " + guard.exposed + ".";
  }
  // Singular or plural follows the number of missing libraries, however many places each has.
  text += missing.size() == 1 ? " Put the library in one of those places and start Kestrune again."
                              : " Put each library in one of its places and start Kestrune again.";
  return text;
}

bool guard_web_processes(WebKitWebContext* context) {
  const auto folder = web_process_guard_folder();
  if (!folder) {
    spdlog::warn("[shell] {} was not found (or is not that library) beside the program nor in {}: the page's "
                 "processes stay readable to the programs the app starts",
                 web_process_guard_library, KESTRUNE_WEB_PROCESS_GUARD_DIR);
    // The context is left unchanged here, so its web processes still start, only without the
    // library.
    return false;
  }
  // WebKit loads every library of the folder into each web process: it holds this one alone.
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  return true;
}

}  // namespace kestrune::shell::gtk
