#pragma once
// The two roads of a research run, each a detached task carrying one session from its prompt to
// a document: the local run with the user's provider key and the pipeline's tools, and the
// managed run through three chat calls on the maker's service.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/research_pipeline/pipeline_store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"
#include "trellion/sdk/client.h"

namespace kestrune::commands::research_pipeline {

// The three key slots a local run and the editor read, copied from the live state.
struct RunKeys {
  std::optional<std::string> anthropic;
  std::optional<std::string> xai;
  std::optional<std::string> brave;
};
RunKeys run_keys_from(const state::AppState& state);

// Exactly "anthropic" reads the Anthropic key, every other provider the xAI key; an unset slot
// is "No API key configured for provider: {provider}" (an empty key is a key).
std::expected<std::string, std::string> provider_api_key(std::string_view provider, const RunKeys& keys);

// The prompt itself when at most 60 bytes, else its first 57 bytes (at a character boundary)
// and "...".
std::string prompt_title(std::string_view prompt);
// The first "# " line without its leading "# " repetitions, else prompt_title(prompt).
std::string document_title(std::string_view document, std::string_view prompt);

// Books one model call of a session in Usage (source "research-pipeline", priced by its model);
// answers its cost.
double record_pipeline_usage(const std::string& session_id, const std::string& model, std::uint64_t input_tokens,
                             std::uint64_t output_tokens);

void run_research_pipeline_local(std::shared_ptr<shell::AppHandle> app, PipelineStore store, std::string id,
                                 RunKeys keys, std::stop_token stop);
void run_research_pipeline_managed(std::shared_ptr<shell::AppHandle> app, PipelineStore store, std::string id,
                                   ::trellion::sdk::TrellionClient client, std::stop_token stop);

}  // namespace kestrune::commands::research_pipeline
