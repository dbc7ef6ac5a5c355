#include "commands/agent/executor_tools/service_tools.h"

#include <filesystem>

#include "tools/confined_path.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "tool_file_ops/file_ops.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;
namespace args = tools::args;

constexpr std::string_view kPlanRefusal =
    "Error: write_plan_file can only write to the plans/ directory. Use a path like 'plans/my-plan.md'.";

}  // namespace

std::string write_plan_file(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto path = args::text(arguments, "path");
  const auto content = args::text(arguments, "content");
  const auto plans = fs::path(sandbox_path + "/plans");
  std::error_code error;
  fs::create_directories(plans, error);
  if (error) return "Error creating plans directory: " + error.message();
  const fs::path target(tools::resolve_sandbox_path(path, sandbox_path));
  const auto plans_real = fs::canonical(plans, error);
  if (error) return "Error resolving plans directory: " + error.message();
  // A plans folder that is a link out of the project is no plans folder of this project.
  if (!tools::confine_path(plans, sandbox_path)) return std::string(kPlanRefusal);
  const auto inside = [](const fs::path& candidate, const fs::path& root) {
    auto it = candidate.begin();
    for (const auto& part : root) {
      if (part.empty()) continue;
      if (it == candidate.end() || *it != part) return false;
      ++it;
    }
    return it != candidate.end();  // the folder itself is no file
  };
  const auto lexical = target.lexically_normal();
  if (!inside(lexical, plans.lexically_normal()) && !inside(lexical, plans_real)) return std::string(kPlanRefusal);
  // Every writer's rule, before a folder is made: no ".git" folder or "gitdir:" file below plans/.
  if (auto writable = tools::confine_write_path(lexical, sandbox_path); !writable)
    return writable.error() == tools::kGitFolderRefusal ? "Error: " + writable.error() : std::string(kPlanRefusal);
  fs::path real_target;
  if (fs::exists(target, error)) {
    real_target = fs::canonical(target, error);
    if (error) return "Error resolving path: " + error.message();
  } else {
    // Missing folders are made only where their existing part already lies in plans/ (a link
    // inside plans/ may point elsewhere).
    if (!tools::confine_path(lexical, plans_real)) return std::string(kPlanRefusal);
    const auto parent = lexical.parent_path();
    fs::create_directories(parent, error);
    if (error) return "Error creating parent directory: " + error.message();
    const auto real_parent = fs::canonical(parent, error);
    if (error) return "Error resolving parent path: " + error.message();
    real_target = real_parent / lexical.filename();
  }
  if (!inside(real_target, plans_real)) return std::string(kPlanRefusal);
  if (auto writable = tools::confine_write_path(real_target, sandbox_path); !writable)
    return writable.error() == tools::kGitFolderRefusal ? "Error: " + writable.error() : std::string(kPlanRefusal);
  tool_file_ops::WriteInput input;
  input.path = real_target.string();
  input.content = content;
  input.create_dirs = true;
  auto result = tool_file_ops::FileOpsTool::execute({{plans_real.string()}, {}}, input);
  if (!result) return "Error writing plan file: " + result.error().display();
  const auto* written = std::get_if<tool_file_ops::WriteOutput>(&*result);
  if (!written) {
    try {
      return tool_file_ops::to_json(*result).dump();
    } catch (...) {
      return {};
    }
  }
  return "Wrote " + std::to_string(written->bytes_written) + " bytes to " + written->path;
}

std::string write_plan_file_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return write_plan_file(arguments, context.sandbox_path);
}

}  // namespace kestrune::commands::agent::executor_tools
