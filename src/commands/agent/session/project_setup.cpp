#include "commands/agent/session/project_setup.h"

#include <filesystem>
#include <fstream>

#include "base/logger.h"
#include "tools/agent_utilities.h"
#include "platform/paths.h"
#include "state/app_state.h"
#include "tx_git/checkpoint.h"
#include "tx_git/repository_refusal.h"
#include "tx_git/run_git.h"
#include "tx_git/session.h"

namespace kestrune::commands::agent::session {

extern const std::string_view kDefaultGitignore =
    "# Build outputs\n/build/\n/dist/\n/out/\n/output/\n/binaries/\n\n"
    "# Rust\n/target/\n**/*.rs.bk\n\n"
    "# Node.js\nnode_modules/\n.next/\n.nuxt/\n.output/\n.turbo/\n*.tsbuildinfo\n\n"
    "# Python\n__pycache__/\n*.py[cod]\n*.egg-info/\n.venv/\nvenv/\n.eggs/\n\n"
    "# Java / Kotlin / Gradle\n*.class\n*.jar\n*.war\n.gradle/\nbuild/\n\n"
    "# Go\n/bin/\n\n"
    "# C / C++\n*.o\n*.so\n*.dylib\n*.a\n*.dll\n*.exe\n\n"
    "# .NET\nbin/\nobj/\n*.suo\n*.user\n\n"
    "# IDE / Editor\n.idea/\n.vscode/\n*.swp\n*.swo\n*~\n.DS_Store\nThumbs.db\n\n"
    "# Environment / Secrets\n.env\n.env.local\n.env.*.local\n*.pem\n*.key\n\n"
    "# Logs\n*.log\nlogs/\n\n"
    "# Coverage / Test\ncoverage/\n.nyc_output/\nhtmlcov/\n\n"
    "# Misc\n*.min.js\n*.map\n.cache/\ntmp/\n.tmp/\n";

bool may_initialise_repository(std::string_view folder, std::string_view home) {
  namespace fs = std::filesystem;
  std::error_code error;
  auto canonical = [&error](std::string_view text) {
    fs::path path = fs::weakly_canonical(fs::path(text), error);
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();  // a trailing "/"
    return path;
  };
  const fs::path target = canonical(folder);
  if (error || target == target.root_path()) return false;
  if (home.empty()) return true;
  const fs::path home_path = canonical(home);
  if (error) return true;
  // The home folder itself, or a folder that holds it.
  auto target_it = target.begin();
  for (auto home_it = home_path.begin(); home_it != home_path.end(); ++home_it, ++target_it) {
    if (target_it == target.end()) return false;
    if (*target_it != *home_it) return true;
  }
  return target_it != target.end();
}

void auto_initialise_git(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error) || fs::exists(fs::path(folder) / ".git", error)) return;
  if (tx_git::run_git(folder, {"rev-parse", "--is-inside-work-tree"})) return;
  const auto logger = base::logger_for("kestrune_lib::commands::agent");
  // Inside a repository git refuses (for its owner, as a bare one) or the user's settings hide,
  // the folder is the user's own work: no repository of the run's goes inside it, and the run goes
  // on without git.
  if (auto refused = tx_git::refused_repository(folder)) {
    logger->warn("[agent] Not initializing git at {}: {}", folder, refused->fmt());
    return;
  }
  if (!may_initialise_repository(folder, platform::home_dir())) return;
  logger->info("[agent] Auto-initializing git repo at {}", folder);
  if (!tx_git::run_git(folder, {"init"})) return;
  const fs::path ignore = fs::path(folder) / ".gitignore";
  if (!fs::exists(ignore, error)) {
    std::ofstream out(ignore, std::ios::binary);
    out << kDefaultGitignore;
  }
  (void)tx_git::stage_all_but_program_files(folder);
  auto commit = tx_git::own_message_args();
  commit.insert(commit.end(), {"commit", "-m", "Initial commit (auto-created by Kestrune)"});
  (void)tx_git::run_git(folder, commit);
}

std::expected<std::string, std::string> prepare_project(state::AppState& state, std::string_view sandbox_path) {
  auto resolved = utilities::resolve_project_path(sandbox_path);
  if (!resolved) return std::unexpected("Invalid sandbox path: " + resolved.error());
  state.sandbox_path->set(*resolved);
  auto_initialise_git(*resolved);
  return *resolved;
}

}  // namespace kestrune::commands::agent::session
