#include "shell/gtk/web_process_guard.h"

#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <system_error>

namespace kestrune::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "web-process-extensions";
constexpr const char* kLibraryName = "kestrune_web_process_guard.so";

bool holds_library(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / kLibraryName, error);
}

}  // namespace

std::optional<fs::path> web_process_guard_folder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = program.parent_path() / kFolderName;
    if (holds_library(beside)) return beside;
  }
  const fs::path built(KESTRUNE_WEB_PROCESS_GUARD_DIR);
  if (holds_library(built)) return built;
  return std::nullopt;
}

bool guard_web_processes(WebKitWebContext* context) {
  const auto folder = web_process_guard_folder();
  if (!folder) {
    spdlog::warn("[shell] {} was not found beside the program nor in {}: the page's processes stay readable to the "
                 "programs the app starts",
                 kLibraryName, KESTRUNE_WEB_PROCESS_GUARD_DIR);
    return false;
  }
  // WebKit loads every library of the folder into each web process: it holds this one alone.
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  return true;
}

}  // namespace kestrune::shell::gtk
