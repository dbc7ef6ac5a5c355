// The skill commands' handlers: each binds its arguments to its body, which runs on the blocking
// pool.
#include "commands/skills/skill_library.h"
#include "commands/skills/skill_sync.h"
#include "commands/skills/skills_command_table.h"
#include "runtime/task_pool.h"
#include "shell/bind.h"

namespace kestrune::commands::skills {
namespace {

// Waits in get() for the body's result. That wait is what lets the lambdas below capture their
// handler's app and args by reference: those locals are still alive while the pool runs the body.
template <class Body>
auto on_blocking_pool(Body body) -> decltype(body()) {
  return runtime::spawn_blocking_with_result(std::move(body)).get();
}

struct SkillIdArgs {
  std::string id;
};
inline auto describe(records::For<SkillIdArgs> r) { return r.record("SkillIdArgs", r.required("id", &SkillIdArgs::id)); }

struct SaveSkillArgs {
  Skill skill;
};
inline auto describe(records::For<SaveSkillArgs> r) {
  return r.record("SaveSkillArgs", r.required("skill", &SaveSkillArgs::skill));
}

struct SearchSkillsArgs {
  std::string query;
  // An empty list is not the same as null: it reaches search_skills as a filter that no skill can
  // pass.
  std::optional<std::vector<std::string>> tags;  // absent or null: no tag filter
};
inline auto describe(records::For<SearchSkillsArgs> r) {
  return r.record("SearchSkillsArgs", r.required("query", &SearchSkillsArgs::query),
                  r.defaulted("tags", &SearchSkillsArgs::tags));
}

}  // namespace

const shell::Command list_skills_command = shell::bind<[](shell::AppHandle& app) {
  return on_blocking_pool([&app] { return load_all_skills(app); });
}>;
const shell::Command search_skills_command = shell::bind<[](SearchSkillsArgs args, shell::AppHandle& app) {
  return on_blocking_pool([&app, &args] { return search_skills(app, args.query, args.tags); });
}>;
const shell::Command save_skill_command = shell::bind<[](SaveSkillArgs args, shell::AppHandle& app) {
  // The skill is moved out of the handler's own copy of the arguments, which nothing reads
  // afterwards.
  return on_blocking_pool([&app, &args] { return save_skill_file(app, std::move(args.skill)); });
}>;
const shell::Command delete_skill_command = shell::bind<[](SkillIdArgs args, shell::AppHandle& app) {
  return on_blocking_pool([&app, &args] { return delete_skill_file(app, args.id); });
}>;

// Only the folder read goes to the pool; sync_skills then runs on the handler's own thread. A
// failed load returns before any request is sent, and an empty library is refused by sync_skills.
// The return type is spelled out because the two returns have different types.
const shell::Command sync_skills_to_collection_command =
    shell::bind<[](shell::AppHandle& app, state::AppState& state) -> std::expected<std::string, std::string> {
      auto skills = on_blocking_pool([&app] { return load_all_skills(app); });
      if (!skills) return std::unexpected(skills.error());
      return sync_skills(*skills, state);
    }>;

}  // namespace kestrune::commands::skills
