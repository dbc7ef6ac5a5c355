#pragma once
// The executor's skill and profile branches: list and create skills (reusable prompt snippets) and
// agent profiles, telling the page with "skills-changed" / "profiles-changed".
//
// The skill files belong to the skill library, which start-up installs with `set_skill_library`;
// without it the two skill tools answer "Unknown tool: {name}".

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"
#include "commands/profiles/agent_profile.h"
#include "commands/skills/skill.h"
#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::agent::executor_tools {

inline constexpr shell::PageEvent<void> kSkillsChanged{"skills-changed"};

using skills::Skill;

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
