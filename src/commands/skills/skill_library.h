#pragma once
// The skill library: one pretty JSON file per skill, named by its id, in the folder "skills" of
// the application data folder. No cache and no index: every call reads the folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/skills/skill.h"
#include "shell/app_handle.h"

namespace kestrune::commands::skills {

// The skills folder, or "Failed to get app data dir: {}".
std::expected<std::filesystem::path, std::string> skills_dir(const shell::AppHandle& app);

// An id becomes a file name stem: empty, ".", "..", or holding "/", "\" or NUL is refused with
// "Invalid skill id: {id}".
std::expected<void, std::string> check_skill_id(const std::string& id);

// True when the name's extension (after its last dot, when that dot is not the first character)
// is exactly "json".
bool has_json_extension(std::string_view file_name);

// Removes the temporary files of skill saves a killed run left in the skills folder.
void sweep_stale_files(const shell::AppHandle& app);

// Stamps `updatedAt` with the current time and replaces the skill's file in one step.
std::expected<Skill, std::string> save_skill_file(const shell::AppHandle& app, Skill skill);

// Every file that reads and decodes, largest `createdAt` first (stable); others are logged and
// left out. A missing folder is the empty list.
std::expected<std::vector<Skill>, std::string> load_all_skills(const shell::AppHandle& app);

// Skills, in load order, that share a tag with `tags` (ASCII case folded; an empty list keeps
// none) and whose name, description, example and tags hold every white-space separated term of
// `query` (Unicode lower-cased).
std::expected<std::vector<Skill>, std::string> search_skills(const shell::AppHandle& app, std::string_view query,
                                                             const std::optional<std::vector<std::string>>& tags);
// The same test over skills already loaded.
std::vector<Skill> filter_skills(std::vector<Skill> skills, std::string_view query,
                                 const std::optional<std::vector<std::string>>& tags);

// Null also when there was no file.
std::expected<void, std::string> delete_skill_file(const shell::AppHandle& app, const std::string& id);

}  // namespace kestrune::commands::skills
