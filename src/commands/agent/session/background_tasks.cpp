#include "commands/agent/session/background_tasks.h"

#include "base/logger.h"
#include "commands/cloud/project_sync.h"
#include "db/database.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::session {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

}  // namespace

void run_auto_sync_project(shell::AppHandle& app, const std::string& name, bool include_embeddings) {
  logger()->info("Auto-sync to cloud: project '{}' (embeddings={})", name, include_embeddings);
  auto state = app.state<state::AppState>();
  auto database = app.state<db::DatabaseHandle>();
  if (!state || !database) {
    logger()->warn("Auto-sync to cloud failed for '{}': {}", name, "the application state is not available");
    return;
  }
  auto copied = cloud::cloud_sync_project_run(app, name, *state, *database, include_embeddings);
  if (copied) {
    logger()->info("Auto-sync to cloud complete for '{}'", name);
  } else {
    logger()->warn("Auto-sync to cloud failed for '{}': {}", name, copied.error());
  }
}

void auto_sync_project(std::shared_ptr<shell::AppHandle> app, std::string name, bool include_embeddings) {
  if (!app) return;
  runtime::spawn([app = std::move(app), name = std::move(name), include_embeddings] {
    run_auto_sync_project(*app, name, include_embeddings);
  }, "cloud auto-sync");
}

}  // namespace kestrune::commands::agent::session
