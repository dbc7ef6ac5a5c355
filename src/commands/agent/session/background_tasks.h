#pragma once
// Work a run starts and never waits for: the cloud copy of its project graph. (The usage report
// of images made through the managed Vertex proxy is the media job's, beside its usage row.)

#include <memory>
#include <string>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

// Copies the project's graph to the cloud store on its own task; the outcome is only logged.
void auto_sync_project(std::shared_ptr<shell::AppHandle> app, std::string name, bool include_embeddings);
// The copy itself, on the calling thread.
void run_auto_sync_project(shell::AppHandle& app, const std::string& name, bool include_embeddings);

}  // namespace kestrune::commands::agent::session
