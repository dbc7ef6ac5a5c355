#include "commands/agent/tools/agent_plan.h"

#include <chrono>
#include <system_error>

#include "base/utf8.h"
#include "tools/project_paths.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::agent::tools {
namespace fs = std::filesystem;

std::int64_t wall_clock_seconds() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

std::expected<std::string, std::string> save_agent_plan(const fs::path& sandbox, std::string_view session_id,
                                                        std::string_view content, std::int64_t unix_seconds) {
  // The id becomes part of a file name: only a plain name (no separator, NUL, "." or "..") may.
  if (session_id.empty() || session_id == "." || session_id == ".." ||
      session_id.find('/') != std::string_view::npos || session_id.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("Failed to write plan: invalid session id"));
  const fs::path plans = sandbox / "plans";
  std::error_code error;
  fs::create_directories(plans, error);
  if (error) return std::unexpected("Failed to create plans directory: " + error.message());
  if (!confine_path(plans, sandbox))
    return std::unexpected(std::string("Failed to write plan: plans folder is outside the project folder"));
  const fs::path file =
      plans / ("plan-" + std::string(session_id) + "-" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + ".md");
  constexpr auto kMode =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  if (auto written = shell::plugins::write_file_atomically(file, content, kMode); !written)
    return std::unexpected("Failed to write plan: " + written.error());
  return base::to_utf8_lossy(file.native());
}

}  // namespace kestrune::commands::agent::tools
