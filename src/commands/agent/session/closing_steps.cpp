#include "commands/agent/session/closing_steps.h"

#include <mutex>

#include "commands/agent/session/after_run_index.h"
#include "commands/agent/session/conversation_persist.h"
#include "commands/agent/session_knowledge.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::agent::session {
namespace {

std::mutex steps_mutex;
ClosingSteps& installed() {
  static ClosingSteps steps = default_closing_steps();
  return steps;
}

}  // namespace

ClosingSteps default_closing_steps() {
  ClosingSteps steps;
  steps.persist_conversation = [](shell::AppHandle& app, const std::string& session_id, const std::string& project,
                                  const std::string& model, const std::vector<AgentChatMessage>& messages,
                                  bool incognito) {
    persist_conversation(app, session_id, model, messages, project, incognito);
  };
  steps.reindex_edited_files = [](const std::string& project, shell::AppHandle& app,
                                  const std::set<std::string>& edited) {
    reindex_edited_files(project, app, edited);
  };
  steps.start_project_auto_sync = [](shell::AppHandle& app, const std::string& project) {
    auto_sync_after_session(app, project);
  };
  return steps;
}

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
