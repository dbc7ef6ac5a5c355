#pragma once
// The research pipeline's commands: creating a session (which launches its run), the record
// commands, and the editor chat that refines a finished document.

#include <expected>
#include <string>
#include <vector>

#include "commands/research_pipeline/pipeline_records.h"
#include "commands/research_pipeline/pipeline_store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::research_pipeline {

// Stores a session in "planning" and launches its detached run: managed when the maker's
// service is in use, else local with the provider's key. The sandbox path must be an existing
// folder; the record keeps it resolved.
std::expected<PipelineSession, std::string> research_pipeline_create(const PipelineCreateRequest& request,
                                                                     const state::AppState& state,
                                                                     const PipelineStore& store,
                                                                     shell::AppHandle& app);

std::vector<PipelineSession> research_pipeline_list(const PipelineStore& store);
std::expected<PipelineSession, std::string> research_pipeline_get(const PipelineStore& store, const std::string& id);
std::expected<void, std::string> research_pipeline_save_document(const PipelineStore& store, const std::string& id,
                                                                 const std::string& content);
// Front matter and document to an absolute path in an existing folder, written atomically.
std::expected<void, std::string> research_pipeline_export_md(const PipelineStore& store, const std::string& id,
                                                             const std::string& path);
// Removes the session and stops its run; its folder stays.
void research_pipeline_delete(const PipelineStore& store, const std::string& id);

// One editor exchange; the chats of one session run one after another.
// A local run's commands (model-written) run unconfined where bubblewrap does not work only with
// the user's confirmation, `allow_unconfined` here and in the create request.
std::expected<std::string, std::string> research_pipeline_chat(const std::string& id, const std::string& message,
                                                               const state::AppState& state,
                                                               const PipelineStore& store, shell::AppHandle& app,
                                                               std::optional<bool> allow_unconfined = std::nullopt);

// The export's text: YAML front matter (title and prompt double-quoted with escapes), then the
// document.
std::string export_text(const PipelineSession& session);

}  // namespace kestrune::commands::research_pipeline
