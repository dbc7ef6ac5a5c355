/*
 * Drives the profile commands by name through an account shell and checks both the JSON answers
 * and the files left on disk. XDG_DATA_HOME points at a temporary folder, so a saved profile
 * becomes a file there that the list, load and delete commands then work on. Failures come back as
 * a JSON string with ok false. The last test calls the store directly, because saving for an agent
 * announces the change while the commands stay silent.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/profiles/profile_store.h"

#include "commands/account_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::profiles {
namespace {

using nlohmann::json;

// A complete record, so a test can break one member at a time. updatedAt starts at 0 to make the
// stamp set by saving visible.
json profile(const std::string& id, std::uint64_t created_at) {
  return {{"id", id},          {"name", "Reviewer"}, {"description", "Reads diffs"}, {"defaultModel", "m"},
          {"provider", "xai"}, {"memoryScope", "project"}, {"createdAt", created_at}, {"updatedAt", 0}};
}

class ProfileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the shell is built, so that whatever it reads of the environment already leads to
    // the temporary folder.
    env_.set("XDG_DATA_HOME", data_.str());
    app_ = testing::make_account_shell();
  }
  std::filesystem::path profiles_dir() const { return data_.path() / "com.trellion.kestrune" / "profiles"; }

  // Members are destroyed in reverse order: the shell goes first, then the environment is handled,
  // and the folder is removed last, when nothing here uses it any more.
  testing::TempFolder data_;
  testing::ScopedEnv env_;
  testing::AccountShell app_;
};

TEST_F(ProfileCommands, SaveListLoadDelete) {
  // No profile folder exists yet, and that counts as an empty list, not an error.
  auto listed = app_.invoke("list_profiles");
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, "[]");

  // Saved with 100 before 300; the list below must come back the other way round.
  for (auto [id, created] : {std::pair{"old", 100}, std::pair{"new", 300}}) {
    auto saved = app_.invoke("save_profile", {{"profile", profile(id, created)}});
    ASSERT_TRUE(saved.ok) << saved.json;
    auto answer = json::parse(saved.json);
    EXPECT_EQ(answer["createdAt"], created);
    // The record went in with 0, so a larger value shows that saving sets the time itself, while
    // createdAt is kept as given.
    EXPECT_GT(answer["updatedAt"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(saved.json.starts_with(R"({"id":")")) << "results are compact: " << saved.json;
  }
  listed = app_.invoke("list_profiles");
  ASSERT_TRUE(listed.ok);
  auto list = json::parse(listed.json);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "new");
  EXPECT_EQ(list[1]["id"], "old");

  auto loaded = app_.invoke("load_profile", {{"id", "old"}});
  ASSERT_TRUE(loaded.ok) << loaded.json;
  EXPECT_EQ(json::parse(loaded.json), list[1]);

  auto deleted = app_.invoke("delete_profile", {{"id", "old"}});
  ASSERT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.json, "null");
  EXPECT_FALSE(std::filesystem::exists(profiles_dir() / "old.json"));
  // Deleting a profile that is already gone succeeds with the same answer, so a repeated call does
  // no harm.
  EXPECT_EQ(app_.invoke("delete_profile", {{"id", "old"}}).json, "null");
  EXPECT_TRUE(app_.shell->events().empty()) << "the commands send no event";
}

TEST_F(ProfileCommands, FaultsAreAnsweredAsText) {
  json missing_name = profile("x", 1);
  missing_name.erase("name");
  auto refused = app_.invoke("save_profile", {{"profile", missing_name}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json), "invalid args `profile` for command `save_profile`: missing field `name`");
  // The arguments are decoded before the store is touched, so a refused save doesn't even create
  // the folder.
  EXPECT_FALSE(std::filesystem::exists(profiles_dir()));

  // The id becomes the file name, so a parent step in it would land one level above the profiles
  // folder. The save is refused and no file appears there.
  auto escaping = app_.invoke("save_profile", {{"profile", profile("../escape", 1)}});
  EXPECT_FALSE(escaping.ok);
  EXPECT_FALSE(std::filesystem::exists(profiles_dir().parent_path() / "escape.json"));

  auto missing = app_.invoke("load_profile", {{"id", "ghost"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(json::parse(missing.json), "Failed to read profile ghost: No such file or directory (os error 2)");
}

TEST_F(ProfileCommands, AMalformedFileIsReportedWithTheDecodersTextAndLeftAsItIs) {
  ASSERT_TRUE(app_.invoke("save_profile", {{"profile", profile("good", 1)}}).ok);
  const auto broken_path = profiles_dir() / "broken.json";
  const std::string broken = "{\"id\": \"broken\", \"name\": 5}";
  {
    // The inner block closes the stream, so the whole text is on disk before the list is read.
    std::ofstream out(broken_path, std::ios::binary);
    out << broken;
  }
  auto listed = app_.invoke("list_profiles");
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(json::parse(listed.json).size(), 1u) << "the broken file is left out of the list";

  auto loaded = app_.invoke("load_profile", {{"id", "broken"}});
  EXPECT_FALSE(loaded.ok);
  // Listing skips the broken file, but loading it by id says why. The column counts from 1 and
  // points at the 5, the 26th character of the text.
  EXPECT_EQ(json::parse(loaded.json),
            "Failed to parse profile broken: invalid type: integer `5`, expected a string at line 1 column 26");
  std::ifstream in(broken_path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken) << "nothing rewrote the file";
}

TEST(ProfileEvents, SavingForAnAgentTellsThePage) {
  testing::TempFolder data;
  testing::ScopedEnv env;
  env.set("XDG_DATA_HOME", data.str());
  auto app = testing::make_account_shell();
  // Unlike the save_profile command, this call sends an event. The dereference relies on the
  // record being complete, as profile() makes it.
  auto saved = profiles_save_and_announce(app.shell->app(), *records::from_json<AgentProfile>(profile("a", 1)));
  ASSERT_TRUE(saved) << saved.error();
  // Waits up to ten seconds for the event; without it the test stops here and does not read an
  // empty result.
  auto event = app.shell->wait_for_event("profiles-changed", std::chrono::seconds(10));
  ASSERT_TRUE(event);
  // The event carries no profile, so a page that hears it has to ask for the list again.
  EXPECT_EQ(event->payload_json, "null");
}

}  // namespace
}  // namespace kestrune::commands::profiles
