#pragma once
// An agent profile: a named role for an agent, kept as one JSON file per profile. The store
// reads `id`, `createdAt` and `updatedAt`; every other field is kept and returned unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::profiles {

// One remote MCP server a profile may call. `authorization` can be a credential, which is why
// profile files are readable by their owner only.
struct McpServerConfig {
  std::string server_url;
  std::optional<std::string> server_label;
  std::optional<std::string> server_description;
  std::optional<std::vector<std::string>> allowed_tool_names;
  std::optional<std::string> authorization;
  bool high_risk = false;
};

inline auto describe(records::For<McpServerConfig> r) {
  return r.record("McpServerConfig", r.required("serverUrl", &McpServerConfig::server_url),
                  r.defaulted("serverLabel", &McpServerConfig::server_label),
                  r.defaulted("serverDescription", &McpServerConfig::server_description),
                  r.defaulted("allowedToolNames", &McpServerConfig::allowed_tool_names),
                  r.defaulted("authorization", &McpServerConfig::authorization),
                  r.defaulted("highRisk", &McpServerConfig::high_risk));
}

struct ProfileVoiceConfig {
  std::string voice;
  std::optional<std::string> instructions;
};

// A profile file says how long a too long voice configuration or profile array is, as the
// profile sent by the page does.
inline auto describe(records::For<ProfileVoiceConfig> r) {
  return r
      .record("ProfileVoiceConfig", r.required("voice", &ProfileVoiceConfig::voice),
              r.defaulted("instructions", &ProfileVoiceConfig::instructions))
      .counts_surplus_elements();
}

struct AgentProfile {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> avatar_url;
  std::string default_model;
  std::string provider;
  std::optional<std::string> system_prompt;
  std::optional<std::string> tool_preset;
  std::optional<std::vector<std::string>> enabled_tools;
  std::vector<std::string> linked_collection_ids;
  std::optional<std::string> default_sandbox_path;
  std::optional<std::string> git_branch_prefix;
  std::string memory_scope;
  std::optional<ProfileVoiceConfig> voice_config;
  std::optional<std::vector<McpServerConfig>> mcp_servers;
  std::optional<double> daily_budget_usd;
  std::uint64_t created_at = 0;  // milliseconds since the Unix epoch
  std::uint64_t updated_at = 0;
};

inline auto describe(records::For<AgentProfile> r) {
  return r.record("AgentProfile", r.required("id", &AgentProfile::id), r.required("name", &AgentProfile::name),
                  r.required("description", &AgentProfile::description),
                  r.defaulted("avatarUrl", &AgentProfile::avatar_url),
                  r.required("defaultModel", &AgentProfile::default_model),
                  r.required("provider", &AgentProfile::provider),
                  r.defaulted("systemPrompt", &AgentProfile::system_prompt),
                  r.defaulted("toolPreset", &AgentProfile::tool_preset),
                  r.defaulted("enabledTools", &AgentProfile::enabled_tools),
                  r.defaulted("linkedCollectionIds", &AgentProfile::linked_collection_ids),
                  r.defaulted("defaultSandboxPath", &AgentProfile::default_sandbox_path),
                  r.defaulted("gitBranchPrefix", &AgentProfile::git_branch_prefix),
                  r.required("memoryScope", &AgentProfile::memory_scope),
                  r.defaulted("voiceConfig", &AgentProfile::voice_config),
                  r.defaulted("mcpServers", &AgentProfile::mcp_servers),
                  r.defaulted("dailyBudgetUsd", &AgentProfile::daily_budget_usd),
                  r.required("createdAt", &AgentProfile::created_at),
                  r.required("updatedAt", &AgentProfile::updated_at))
      .counts_surplus_elements();
}

}  // namespace kestrune::commands::profiles
