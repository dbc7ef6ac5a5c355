#pragma once
// Where a sandbox keeps its workflows and agent profiles, and the file operations of the workflow
// commands. Every function takes a sandbox already resolved by `resolve_sandbox`; every id that
// names a file is checked to be a plain name before anything is touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/workflow/workflow_records.h"

namespace kestrune::commands::workflow {

std::filesystem::path workflows_dir(const std::filesystem::path& sandbox);
std::filesystem::path profiles_dir(const std::filesystem::path& sandbox);

// Newest first; files that cannot be read or decoded are passed over.
std::expected<std::vector<WorkflowSummary>, std::string> list_workflows(const std::filesystem::path& sandbox);
// The stored text as it is.
std::expected<std::string, std::string> load_workflow_text(const std::filesystem::path& sandbox,
                                                           std::string_view workflow_id);
// Decodes, stamps (`now` in `modified`, and in `created` when that is 0) and writes; answers the id.
std::expected<std::string, std::string> save_workflow(const std::filesystem::path& sandbox,
                                                      std::string_view workflow_json, std::uint64_t now);
std::expected<void, std::string> delete_workflow(const std::filesystem::path& sandbox, std::string_view workflow_id);

// In folder order; files that cannot be read or decoded are passed over.
std::expected<std::vector<ListedAgentProfile>, std::string> list_profiles(const std::filesystem::path& sandbox);
std::expected<void, std::string> save_profile(const std::filesystem::path& sandbox, std::string_view profile_json);
std::expected<void, std::string> delete_profile(const std::filesystem::path& sandbox, std::string_view profile_id);

// The profiles the workflow's agent steps name: a step naming no file (or no plain name) is
// passed over; the first file that cannot be read or decoded ends the load.
std::expected<ProfileMap, std::string> load_agent_profiles(const std::filesystem::path& sandbox,
                                                           const WorkflowDefinition& workflow);

// Reads and decodes the workflow `workflow_id` for a run ("load: {}", "parse: {}").
std::expected<WorkflowDefinition, std::string> load_workflow_for_run(const std::filesystem::path& sandbox,
                                                                     std::string_view workflow_id);

}  // namespace kestrune::commands::workflow
