#pragma once
// Publishes the whole skill library to xAI's collections service as one markdown document,
// "skills-library.md" in the collection "agent-skills-library" (made when missing).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/skills/skill.h"
#include "net/http_types.h"
#include "state/app_state.h"

namespace kestrune::commands::skills {

inline constexpr std::string_view kSkillsCollection = "agent-skills-library";
inline constexpr std::string_view kSkillsCollectionDescription = "Auto-synced skills database for agent profiles";
inline constexpr std::string_view kSkillsDocument = "skills-library.md";

// The document: a title, then each skill in the order given, each ending in a "---" separator.
std::string skills_markdown(const std::vector<Skill>& skills);

// The Files upload of the document: the text field "purpose", then the file.
net::Request skills_upload_request(const std::vector<Skill>& skills, const std::string& key);

// Finds or makes the collection, uploads the document, adds it, and removes older copies of
// it from the collection. Answers the collection's id. Needs the direct xAI key ("API key not
// configured" otherwise, also in managed mode).
std::expected<std::string, std::string> sync_skills(const std::vector<Skill>& skills, const state::AppState& state);

}  // namespace kestrune::commands::skills
