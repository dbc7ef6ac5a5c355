#include "commands/agent/session/closing_steps.h"

#include <mutex>

#include "commands/agent/session_knowledge.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::agent::session {
namespace {

std::mutex steps_mutex;
ClosingSteps& installed() {
  static ClosingSteps steps;
  return steps;
}

}  // namespace

void set_closing_steps(ClosingSteps steps) {
  std::lock_guard lock(steps_mutex);
  installed() = std::move(steps);
}

ClosingSteps closing_steps() {
  std::lock_guard lock(steps_mutex);
  return installed();
}

void spawn_background_job(std::shared_ptr<shell::AppHandle> app, std::string session_id, std::string project,
                          bool incognito) {
  if (incognito || !app) return;
  runtime::spawn([app = std::move(app), session_id = std::move(session_id), project = std::move(project)]() mutable {
    extract_session_knowledge(std::move(app), std::move(session_id), std::move(project));
  });
}

}  // namespace kestrune::commands::agent::session
