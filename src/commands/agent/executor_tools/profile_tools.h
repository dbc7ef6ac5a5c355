#pragma once
// The executor's skill and profile branches: list and create skills (reusable prompt snippets) and
// agent profiles, telling the page with "skills-changed" / "profiles-changed".
//
// The skill files belong to the extensions-and-skills area, which installs its store with
// `set_skill_library`; until then the two skill tools answer "Unknown tool: {name}".

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/agent/tools/tool_call_context.h"
#include "commands/profiles/agent_profile.h"
#include "records/records.h"

namespace kestrune::commands::agent::executor_tools {

inline constexpr std::string_view kSkillsChangedEvent = "skills-changed";

struct Skill {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  std::string example_prompt;
  std::optional<std::string> system_prompt_snippet;
  std::vector<std::string> profile_ids;
  std::uint64_t created_at = 0;  // milliseconds since the Unix epoch
  std::uint64_t updated_at = 0;
};
inline auto describe(records::For<Skill> r) {
  using R = Skill;
  return r.record("Skill", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.defaulted("tags", &R::tags),
                  r.required("examplePrompt", &R::example_prompt),
                  r.defaulted("systemPromptSnippet", &R::system_prompt_snippet),
                  r.defaulted("profileIds", &R::profile_ids), r.defaulted("createdAt", &R::created_at),
                  r.defaulted("updatedAt", &R::updated_at));
}

// The skill store of the extensions-and-skills area.
struct SkillLibrary {
  std::function<std::expected<std::vector<Skill>, std::string>()> load_all;
  std::function<std::expected<std::vector<Skill>, std::string>(const std::string& query,
                                                               const std::optional<std::vector<std::string>>& tags)>
      search;
  std::function<std::expected<Skill, std::string>(const Skill& skill)> save;
};
void set_skill_library(SkillLibrary library);

// What the profile branches work on: the profile store and its announcement.
struct ProfileStore {
  std::function<std::expected<std::vector<profiles::AgentProfile>, std::string>()> load_all;
  std::function<std::expected<profiles::AgentProfile, std::string>(profiles::AgentProfile)> save_and_announce;
};

// "skill-" or "profile-" and eight lower-case hexadecimal digits.
std::string generated_id(std::string_view prefix);

std::string list_agent_skills(const nlohmann::json& arguments, const SkillLibrary& library);
std::string create_skill(const nlohmann::json& arguments, const SkillLibrary& library,
                         const std::function<void()>& announce);
std::string list_agent_profiles(const ProfileStore& store);
std::string create_agent_profile(const nlohmann::json& arguments, const ProfileStore& store);

std::string list_agent_skills_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string create_skill_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string list_agent_profiles_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string create_agent_profile_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
