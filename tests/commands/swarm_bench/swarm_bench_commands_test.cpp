// The task-bank commands through the headless shell, with HOME in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "commands/area_shell.h"
#include "commands/swarm_bench/swarm_bench_command_table.h"

namespace kestrune::commands::swarm_bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SwarmBenchCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) old_home_ = home;
    root_ = fs::temp_directory_path() / ("swarm-commands-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) ::setenv("HOME", old_home_->c_str(), 1);
    fs::remove_all(root_);
  }
  shell::Reply call(std::string_view command, json args = json::object()) {
    return shell_.invoke(command, std::move(args));
  }
  json ok(std::string_view command, json args = json::object()) {
    auto reply = call(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::string error(std::string_view command, json args) {
    auto reply = call(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return json::parse(reply.json).get<std::string>();
  }

  fs::path root_;
  std::optional<std::string> old_home_;
  testing::AreaShell shell_ = testing::make_area_shell({kCommands});
};

const json kPayload = {{"id", "mine"},          {"name", "Mine"},           {"category", "systems"},
                       {"difficulty", "easy"},  {"description", "d"},       {"goModule", "mine"},
                       {"templateContent", "t"}, {"testContent", "s"}};

TEST_F(SwarmBenchCommands, TaskListDetailSaveAndDelete) {
  const json tasks = ok("sb_get_tasks");
  ASSERT_EQ(tasks.size(), 30U);
  EXPECT_EQ(tasks[2]["name"], "Trie (Prefix Tree)");
  const json detail = ok("sb_get_task_detail", {{"id", "rope"}});
  EXPECT_EQ(detail["goModContent"], "module rope\n\ngo 1.21\n");
  EXPECT_TRUE(detail["templateContent"].get<std::string>().starts_with("package rope\n"));
  EXPECT_EQ(error("sb_get_task_detail", {{"id", "Rope"}}), "Task Rope not found");

  const json saved = ok("sb_save_task", {{"payload", kPayload}});
  EXPECT_EQ(saved.dump(), R"({"category":"systems","description":"d","difficulty":"easy","goModule":"mine",)"
                          R"("id":"mine","name":"Mine","templatePath":"","testPath":""})");
  EXPECT_TRUE(fs::exists(root_ / ".kestruneapp/benchmark-tasks/custom/mine/go.mod"));
  EXPECT_TRUE(ok("sb_delete_task", {{"id", "mine"}}).is_null());
  EXPECT_FALSE(fs::exists(root_ / ".kestruneapp/benchmark-tasks/custom/mine"));
}

TEST_F(SwarmBenchCommands, BadArgumentsAreRefusedBeforeAnyFile) {
  json payload = kPayload;
  payload.erase("testContent");
  EXPECT_NE(error("sb_save_task", {{"payload", payload}}).find("`testContent`"), std::string::npos);
  payload = kPayload;
  payload["difficulty"] = "Easy";
  EXPECT_NE(error("sb_save_task", {{"payload", payload}}).find("unknown variant"), std::string::npos);
  payload = kPayload;
  payload["id"] = "../escape";
  EXPECT_EQ(error("sb_save_task", {{"payload", payload}}), "Invalid task id (not a plain folder name): ../escape");
  EXPECT_EQ(error("sb_delete_task", {{"id", "/etc"}}), "Invalid task id (not a plain folder name): /etc");
  EXPECT_NE(error("sb_delete_task", json::object()).find("missing required key id"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / ".kestruneapp"));
  EXPECT_FALSE(fs::exists(root_ / "escape"));
}

TEST_F(SwarmBenchCommands, RatingsSavedWholeAndKeptWhenMalformed) {
  EXPECT_EQ(ok("sb_get_model_ratings"), json::object());
  ASSERT_TRUE(ok("sb_save_model_rating", {{"model", "m1"}, {"rating", 4.5}, {"notes", "good"}}).is_null());
  ASSERT_TRUE(ok("sb_save_model_rating", {{"model", "m2"}, {"rating", 2}, {"notes", ""}}).is_null());
  ASSERT_TRUE(ok("sb_save_model_rating", {{"model", "m1"}, {"rating", 5}, {"notes", "better"}}).is_null());
  const json ratings = ok("sb_get_model_ratings");
  ASSERT_EQ(ratings.size(), 2U);
  EXPECT_EQ(ratings["m1"]["notes"], "better");
  EXPECT_EQ(ratings["m1"]["rating"], 5.0);
  EXPECT_GT(ratings["m1"]["updatedAt"].get<std::uint64_t>(), 0U);
  const fs::path file = root_ / ".kestruneapp" / "model-ratings.json";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().starts_with("{\n  \"m")) << text.str();
  EXPECT_NE(text.str().find("\"rating\": 5.0,"), std::string::npos) << text.str();

  // Saves at once all land.
  std::vector<std::future<shell::Reply>> saves;
  for (int i = 0; i < 8; ++i) {
    saves.push_back(std::async(std::launch::async, [this, i] {
      return call("sb_save_model_rating", {{"model", "c" + std::to_string(i)}, {"rating", i}, {"notes", "n"}});
    }));
  }
  for (auto& save : saves) EXPECT_TRUE(save.get().ok);
  EXPECT_EQ(ok("sb_get_model_ratings").size(), 10U);

  // A damaged file is reported, and a save does not replace it with only the new rating.
  std::ofstream(file, std::ios::trunc) << "{not json";
  EXPECT_TRUE(error("sb_get_model_ratings", json::object()).starts_with("Failed to parse ratings: "));
  EXPECT_TRUE(error("sb_save_model_rating", {{"model", "m3"}, {"rating", 1}, {"notes", ""}})
                  .starts_with("Failed to parse ratings: "));
  std::ifstream kept(file);
  std::stringstream kept_text;
  kept_text << kept.rdbuf();
  EXPECT_EQ(kept_text.str(), "{not json");
  EXPECT_NE(error("sb_save_model_rating", {{"model", "m3"}, {"rating", "high"}, {"notes", ""}}).find("rating"),
            std::string::npos);
}

TEST_F(SwarmBenchCommands, WithoutHomeTheDataFolderIsRefused) {
  ::unsetenv("HOME");
  EXPECT_EQ(error("sb_get_model_ratings", json::object()),
            "HOME is not set: the benchmark data folder lies in the home folder");
  EXPECT_EQ(error("sb_save_task", {{"payload", kPayload}}),
            "HOME is not set: the benchmark data folder lies in the home folder");
  EXPECT_EQ(ok("sb_get_tasks").size(), 30U);
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
