/*
 * Runs the profile file operations on the blocking pool. Each handler reads its arguments and
 * passes a lambda to in_profiles_dir, which resolves the folder, runs the lambda there and waits;
 * the lambda's result, or the folder's error, becomes the answer.
 */
#include "lib/profile_commands.h"

#include "commands/profiles/profile_store.h"
#include "lib/command_args.h"
#include "runtime/task_pool.h"

namespace kestrune::lib {
namespace {

using namespace commands::profiles;

// Resolves the profiles folder and runs `body` with it on the blocking pool.
template <class Body>
auto in_profiles_dir(const shell::AppHandle& app, Body body) -> decltype(body(std::filesystem::path{})) {
  auto dir = profiles_dir(app);
  // No task is started without a folder. The error is converted to the body's own return type, so
  // a body has to return an expected whose error type accepts it.
  if (!dir) return std::unexpected(dir.error());
  // The folder and the body are moved into the task, so it borrows nothing from this frame. The
  // lambda is not mutable, so the body must be callable as const.
  return runtime::spawn_blocking_with_result([dir = std::move(*dir), body = std::move(body)] { return body(dir); })
      .get();
}

}  // namespace

void handle_list_profiles(shell::Call call) {
  answer(call, in_profiles_dir(*call.app, [](const std::filesystem::path& dir) { return profiles_load_all(dir); }));
}

void handle_load_profile(shell::Call call) {
  Args args(call);
  auto id = args.take<std::string>("id");
  if (!args) return;
  answer(call, in_profiles_dir(*call.app, [id = *id](const std::filesystem::path& dir) {
           return load_profile(dir, id);
         }));
}

void handle_save_profile(shell::Call call) {
  Args args(call);
  auto profile = args.take<AgentProfile>("profile");
  if (!args) return;
  // The profile is moved in rather than copied; inside the lambda it is const, so the save can
  // only read it.
  answer(call, in_profiles_dir(*call.app, [profile = std::move(*profile)](const std::filesystem::path& dir) {
           return profiles_save(dir, profile);
         }));
}

void handle_delete_profile(shell::Call call) {
  Args args(call);
  auto id = args.take<std::string>("id");
  if (!args) return;
  answer(call, in_profiles_dir(*call.app, [id = *id](const std::filesystem::path& dir) {
           return delete_profile(dir, id);
         }));
}

}  // namespace kestrune::lib
