#include "app/skill_links.h"

#include <memory>

#include "commands/profiles/profile_agent_tools.h"
#include "commands/skills/skill_library.h"

namespace kestrune::app {

void connect_skill_library(shell::AppHandle& app) {
  namespace tools = commands::agent::executor_tools;
  namespace skills = commands::skills;
  // Held weakly: the tools must not keep the application alive after it ends.
  std::weak_ptr<shell::AppHandle> weak = app.shared_from_this();
  const auto gone = [] { return std::unexpected(std::string("Failed to get app data dir: no application")); };
  tools::set_skill_library({
      .load_all = [weak, gone]() -> std::expected<std::vector<skills::Skill>, std::string> {
        auto held = weak.lock();
        if (!held) return gone();
        return skills::load_all_skills(*held);
      },
      .search = [weak, gone](const std::string& query, const std::optional<std::vector<std::string>>& tags)
          -> std::expected<std::vector<skills::Skill>, std::string> {
        auto held = weak.lock();
        if (!held) return gone();
        return skills::search_skills(*held, query, tags);
      },
      .save = [weak, gone](const skills::Skill& skill) -> std::expected<skills::Skill, std::string> {
        auto held = weak.lock();
        if (!held) return gone();
        return skills::save_skill_file(*held, skill);
      },
  });
}

}  // namespace kestrune::app
