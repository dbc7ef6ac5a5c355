#include "commands/cloud/cloud_agent_tools.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "commands/cloud/file_transfers.h"
#include "shell/app_handle.h"
#include "state/app_state.h"
#include "tools/confined_path.h"
#include "tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools {

namespace fs = std::filesystem;
namespace args = tools::args;

std::string cloud_sync_file(const nlohmann::json& arguments, const std::string& sandbox_path, const CloudPush& push) {
  const auto path = args::optional_text(arguments, "path");
  if (!path) return "cloud_sync_file requires a 'path' argument.";
  const auto full = path->starts_with('/') ? *path : sandbox_path + "/" + *path;
  // The file leaves the machine: it must lie in the project and be none of the protected files.
  auto allowed = outbound_file_path(full, sandbox_path);
  if (!allowed) return "Failed to read '" + full + "': " + allowed.error();
  std::ifstream in(*allowed, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  if (!in || in.bad()) {
    return "Failed to read '" + full + "': " + std::error_code(errno, std::generic_category()).message();
  }
  const auto text = std::move(content).str();
  auto id = push(*path, text);
  if (!id) return "cloud_sync_file failed: " + id.error();
  auto name = fs::path(*path).filename().string();
  if (name.empty()) name = *path;
  return "Pushed '" + name + "' (" + std::to_string(text.size()) + " bytes) to cloud as " + *id +
         ". The file will appear in the desktop app under Settings > Cloud Sync > Pending Transfers.";
}

std::string cloud_sync_file_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  return cloud_sync_file(
      arguments, context.sandbox_path,
      [state](const std::string& path, const std::string& content) -> std::expected<std::string, std::string> {
        if (!state) return std::unexpected(std::string("Cloud database not connected"));
        return cloud::cloud_push_file_run(*state, path, content, std::nullopt);
      });
}

}  // namespace kestrune::commands::agent::executor_tools
