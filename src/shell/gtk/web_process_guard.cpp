#include "shell/gtk/web_process_guard.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <system_error>
#include <vector>

#include "base/program_folder.h"

namespace kestrune::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "web-process-extensions";

bool holds_library(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / web_process_guard_library, error);
}

}  // namespace

std::vector<fs::path> web_process_guard_places(const std::optional<fs::path>& program_folder,
                                               const fs::path& build_folder) {
  std::vector<fs::path> places;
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

std::optional<fs::path> web_process_guard_folder() {
  return find_web_process_guard_folder(base::running_program_folder(), KESTRUNE_WEB_PROCESS_GUARD_DIR);
}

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
    text += ", so " + guard.exposed + ".";
  }
  text += missing.size() == 1 ? " Put the library in one of those places and start Kestrune again."
                              : " Put each library in one of its places and start Kestrune again.";
  return text;
}

bool guard_web_processes(WebKitWebContext* context) {
  const auto folder = web_process_guard_folder();
  if (!folder) {
    spdlog::warn("[shell] {} was not found beside the program nor in {}: the page's processes stay readable to the "
                 "programs the app starts",
                 web_process_guard_library, KESTRUNE_WEB_PROCESS_GUARD_DIR);
    return false;
  }
  // WebKit loads every library of the folder into each web process: it holds this one alone.
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  return true;
}

}  // namespace kestrune::shell::gtk
