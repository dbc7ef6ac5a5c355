// The profile commands' handlers: each binds its arguments to its body, which runs on the
// blocking pool with the profiles folder.
#include "commands/profiles/profile_command_table.h"
#include "commands/profiles/profile_store.h"
#include "runtime/task_pool.h"
#include "shell/bind.h"

namespace kestrune::commands::profiles {
namespace {

// Resolves the profiles folder and runs `body` with it on the blocking pool.
template <class Body>
auto in_profiles_dir(const shell::AppHandle& app, Body body) -> decltype(body(std::filesystem::path{})) {
  auto dir = profiles_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return runtime::spawn_blocking_with_result([dir = std::move(*dir), body = std::move(body)] { return body(dir); })
      .get();
}

struct ProfileIdArgs {
  std::string id;
};
inline auto describe(records::For<ProfileIdArgs> r) {
  return r.record("ProfileIdArgs", r.required("id", &ProfileIdArgs::id));
}

struct SaveProfileArgs {
  AgentProfile profile;
};
inline auto describe(records::For<SaveProfileArgs> r) {
  return r.record("SaveProfileArgs", r.required("profile", &SaveProfileArgs::profile));
}

}  // namespace

const shell::Command list_profiles_command = shell::bind<[](shell::AppHandle& app) {
  return in_profiles_dir(app, [](const std::filesystem::path& dir) { return profiles_load_all(dir); });
}>;
const shell::Command load_profile_command = shell::bind<[](ProfileIdArgs args, shell::AppHandle& app) {
  return in_profiles_dir(app,
                         [id = std::move(args.id)](const std::filesystem::path& dir) { return load_profile(dir, id); });
}>;
const shell::Command save_profile_command = shell::bind<[](SaveProfileArgs args, shell::AppHandle& app) {
  return in_profiles_dir(app, [profile = std::move(args.profile)](const std::filesystem::path& dir) {
    return profiles_save(dir, profile);
  });
}>;
const shell::Command delete_profile_command = shell::bind<[](ProfileIdArgs args, shell::AppHandle& app) {
  return in_profiles_dir(
      app, [id = std::move(args.id)](const std::filesystem::path& dir) { return delete_profile(dir, id); });
}>;

}  // namespace kestrune::commands::profiles
