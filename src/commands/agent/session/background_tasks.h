#pragma once
// Work a run starts and never waits for: the cloud copy of its project graph and the usage
// report of images made through the managed Vertex proxy.

#include <cstdint>
#include <memory>
#include <string>

#include "commands/billing/vertex_report.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

// Copies the project's graph to the cloud store on its own task; the outcome is only logged.
void auto_sync_project(std::shared_ptr<shell::AppHandle> app, std::string name, bool include_embeddings);
// The copy itself, on the calling thread.
void run_auto_sync_project(shell::AppHandle& app, const std::string& name, bool include_embeddings);

// One report naming "/vertex/image/predict", the model and the number of images.
void report_vertex_image_usage(std::string model, std::uint32_t images, billing::BillingCredentials credentials);

}  // namespace kestrune::commands::agent::session
