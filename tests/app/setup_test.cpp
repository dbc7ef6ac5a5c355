#include "app/setup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "commands/remote_bridge/remote_bridge.h"
#include "commands/research_pipeline/pipeline_store.h"
#include "db/database.h"
#include "knowledge/store.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace kestrune::app {
namespace {

TEST(Setup, RegistersSharedStateAndFillsFolders) {
  auto data_home = std::filesystem::temp_directory_path() /
                   ("kestrune-setup-" + std::to_string(::getpid()));
  const char* given_data_home = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> kept_data_home =
      given_data_home ? std::optional<std::string>(given_data_home) : std::nullopt;
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  // The bridge's keystore is made under the home folder: this test's own.
  const char* given_home = std::getenv("HOME");
  const std::optional<std::string> kept_home = given_home ? std::optional<std::string>(given_home) : std::nullopt;
  setenv("HOME", data_home.c_str(), 1);
  // The process-wide slot keeps the first database any test of this process opened.
  const auto earlier_global = db::global_db();
  shell::AppBuilder builder;
  builder.on_setup(setup);
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  ASSERT_TRUE(shell) << shell.error();

  auto state = (*shell)->app().state<state::AppState>();
  ASSERT_TRUE(state);
  // The permission channel taken on its own is the one the state holds.
  EXPECT_EQ((*shell)->app().state<state::PermissionChannel>(), state->permission_channel);
  // Two states answer to "store"; each is found by its type.
  auto sessions = (*shell)->app().state<commands::research_pipeline::PipelineStore>();
  ASSERT_TRUE(sessions);
  EXPECT_TRUE(sessions->list().empty());
  EXPECT_TRUE((*shell)->app().state<knowledge::KnowledgeStoreHandle>());
  const auto data_dir = data_home / "com.trellion.kestrune";
  EXPECT_TRUE(std::filesystem::is_directory(data_dir));
  EXPECT_EQ(state->app_data_dir->get(), data_dir.string());
  EXPECT_EQ(state->sandbox_path->get(), std::filesystem::current_path().string());

  // The database opened from the data folder is managed, and becomes the process-wide one
  // unless an earlier set-up in this process took that slot first.
  auto database = (*shell)->app().state<db::DatabaseHandle>();
  ASSERT_TRUE(database);
  EXPECT_EQ(db::global_db(), earlier_global ? earlier_global : database);
  EXPECT_EQ(database->lock()->path, (data_dir / "kestrune.db").string());
  // The bridge is set up while the stores open, and is there when the page's first call is.
  EXPECT_TRUE((*shell)->app().state<commands::remote_bridge::RemoteBridge>());
  EXPECT_TRUE(std::filesystem::is_regular_file(data_home / ".krn-bridge" / "keystore.json"));
  shell->reset();
  if (kept_home) {
    setenv("HOME", kept_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::filesystem::remove_all(data_home);
  if (kept_data_home) {
    setenv("XDG_DATA_HOME", kept_data_home->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// A process id that no longer runs: a child that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Temporary files of saves that an earlier run did not finish are gone once start-up is done;
// those of a live writer and other files stay.
TEST(Setup, SweepsSavesAnEarlierRunCutShort) {
  const auto data_home = std::filesystem::temp_directory_path() / ("kestrune-sweep-" + std::to_string(::getpid()));
  const auto data_dir = data_home / "com.trellion.kestrune";
  const auto missions = data_home / ".kestruneapp" / "missions";
  const auto research = data_home / ".kestruneapp" / "research";
  const auto dead = std::to_string(ended_process());
  const std::filesystem::path stale[] = {data_dir / "templates" / ("user_templates.json.tmp-" + dead + "-0"),
                                         data_dir / "gallery" / ("index.jsonl.tmp-" + dead + "-3"),
                                         data_dir / "gallery" / "media" / ("a.png.tmp-" + dead + "-1"),
                                         missions / "m1" / ".plan" / ("mission.json.tmp-" + dead + "-0"),
                                         missions / "m2" / ".plan" / ("review.json.tmp-" + dead + "-4"),
                                         research / "r1" / ("session.json.tmp-" + dead + "-1"),
                                         data_dir / "skills" / ("sk-1a2b.json.tmp-" + dead + "-2"),
                                         data_dir / "search_history" / ("index.jsonl.tmp-" + dead + "-0"),
                                         data_dir / "search_history" / "reports" / ("s1.md.tmp-" + dead + "-1"),
                                         data_dir / ("settings.json.tmp-" + dead + "-0"),
                                         data_dir / ".kestrune" / "guide" / ("meta.json.tmp-" + dead + "-0"),
                                         data_dir / ".kestrune" / "brivel" / ("identity.json.tmp-" + dead + "-0"),
                                         data_home / ".kestruneapp" / ("model-ratings.json.tmp-" + dead + "-0"),
                                         data_home / ".kestruneapp" / "benchmarks" / "run-1" /
                                             ("results.json.tmp-" + dead + "-2"),
                                         data_home / ".kestrune" / "extensions" / "ext1" /
                                             ("manifest.json.tmp-" + dead + "-0"),
                                         data_home / ".kestrune-app" / ("prices.json.tmp-" + dead + "-0"),
                                         data_home / ".krn-bridge" / ("keystore.json.tmp-" + dead + "-0")};
  const std::filesystem::path kept[] = {data_dir / "templates" / "user_templates.json.tmp-1-0",  // a live writer
                                        data_dir / "templates" / ("notes.tmp-" + dead),
                                        data_dir / "gallery" / "media" / "b.png",
                                        missions / "m1" / ".plan" / "mission.json",
                                        missions / "m1" / ".plan" / "mission.json.tmp-1-0",
                                        missions / "m1" / "workspace" / ("mission.json.tmp-" + dead + "-0"),
                                        research / "r1" / "session.json",
                                        data_dir / "skills" / "sk-1a2b.json",
                                        data_dir / "skills" / "sk-1a2b.json.tmp-1-0",
                                        data_dir / "search_history" / "reports" / "s1.md",
                                        // A team's workspace is the code it wrote, not a save.
                                        data_home / ".kestruneapp" / "benchmarks" / "run-1" / "team-1" / "t" /
                                            ("main.go.tmp-" + dead + "-0")};
  for (const auto& group : {std::span<const std::filesystem::path>(stale), std::span<const std::filesystem::path>(kept)}) {
    for (const auto& file : group) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "half";
    }
  }
  const char* given_data_home = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> kept_data_home =
      given_data_home ? std::optional<std::string>(given_data_home) : std::nullopt;
  const char* given_home = std::getenv("HOME");
  const std::optional<std::string> kept_home = given_home ? std::optional<std::string>(given_home) : std::nullopt;
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("HOME", data_home.c_str(), 1);  // where missions live
  shell::AppBuilder builder;
  builder.on_setup(setup);
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (kept_data_home) {
    setenv("XDG_DATA_HOME", kept_data_home->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  if (kept_home) {
    setenv("HOME", kept_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  ASSERT_TRUE(shell) << shell.error();
  for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  shell->reset();
  std::filesystem::remove_all(data_home);
}

TEST(SetupDeathTest, NoDataFolderStopsTheProcess) {
  EXPECT_EXIT(
      {
        // Without a data folder the knowledge store falls back to the working folder.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        shell::AppBuilder builder;
        builder.on_setup(setup);
        (void)shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
      },
      ::testing::ExitedWithCode(101), "Failed to get app data dir");
}

}  // namespace
}  // namespace kestrune::app
