#pragma once
// The after-run work of a completed run: saving the conversation, re-indexing the files the run
// edited and the cloud auto-sync. Each is replaceable so that tests can watch the order.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/agent/session/agent_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

struct ClosingSteps {
  std::function<void(shell::AppHandle& app, const std::string& session_id, const std::string& project,
                     const std::string& model, const std::vector<AgentChatMessage>& messages, bool incognito)>
      persist_conversation;
  std::function<void(const std::string& project, shell::AppHandle& app, const std::set<std::string>& edited)>
      reindex_edited_files;
  std::function<void(shell::AppHandle& app, const std::string& project)> start_project_auto_sync;
};

void set_closing_steps(ClosingSteps steps);
// The real steps, as installed when nothing else is.
ClosingSteps default_closing_steps();
ClosingSteps closing_steps();

// Starts the knowledge extraction of the session on its own task, unless the run is incognito.
void spawn_background_job(std::shared_ptr<shell::AppHandle> app, std::string session_id, std::string project,
                          bool incognito);

}  // namespace kestrune::commands::agent::session
