// The board commands as the page calls them, with their defaults, the TaskUpdate record in both
// forms, prefix ids and the empty id.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/tasks/board.h"
#include "commands/tasks/board_commands.h"
#include "commands/tasks/tasks_command_table.h"
#include "support/temp_folder.h"

namespace kestrune::commands::tasks {
namespace {

using nlohmann::json;

// Sends the board commands through a headless shell as JSON and compares the replies, with a few
// tests going straight to the record decoder or the board file. Both ok and error go through call,
// which adds the sandbox path to each payload, so the commands of one test work on one board in
// its own temporary folder. State therefore builds up within a test, and the order of its calls
// matters.
struct BoardShell {
  testing::TempFolder sandbox;
  testing::AreaShell shell = testing::make_area_shell({kCommands});

  shell::Reply call(std::string_view command, json args) {
    args["sandboxPath"] = sandbox.str();
    return shell.invoke(command, std::move(args));
  }
  // A refused command is recorded as a failure and gives a null value, so the test goes on. An
  // ASSERT could not stand here, as it returns no value.
  json ok(std::string_view command, json args = json::object()) {
    auto reply = call(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  // An unexpected success gives the empty text, so the caller's comparison with a message fails
  // too.
  std::string error(std::string_view command, json args) {
    auto reply = call(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }
};

TEST(TaskBoardCommands, CreateGetListAndDelete) {
  BoardShell b;
  EXPECT_EQ(b.ok("task_list"), json::array());
  EXPECT_EQ(b.error("task_get", {{"id", "abc"}}), "No task found matching id 'abc'");
  const auto made = b.ok("task_create", {{"title", "Plan"}});
  EXPECT_EQ(made["status"], "todo");
  EXPECT_EQ(made["assignee"], "user");
  EXPECT_EQ(made["priority"], "medium");
  EXPECT_EQ(made["description"], "");
  EXPECT_EQ(made["tags"], json::array());
  EXPECT_EQ(made["dependsOn"], json::array());
  EXPECT_EQ(made["createdAt"], made["updatedAt"]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : made.items()) keys.push_back(key);
  // The count pins the shape of the record: a key added or dropped fails here even if the values
  // above still hold.
  EXPECT_EQ(keys.size(), 11u);
  // A null assignee counts as absent and gets the default "user".
  const auto other = b.ok("task_create", {{"title", "Build"}, {"tags", {"x"}}, {"assignee", nullptr}});
  EXPECT_EQ(other["tags"], json{"x"});
  EXPECT_EQ(other["assignee"], "user");
  const std::string id = made["id"];
  EXPECT_EQ(b.ok("task_get", {{"id", id.substr(0, 8)}}), made);
  EXPECT_EQ(b.ok("task_list").size(), 2u);

  // Every id begins with the empty text, so plain prefix matching would let this delete clear the
  // board. The list below must still hold both tasks.
  EXPECT_EQ(b.error("task_get", {{"id", ""}}), "No task found matching id ''");
  EXPECT_EQ(b.error("task_delete", {{"id", ""}}), "No task found matching id ''");
  EXPECT_EQ(b.error("task_update", {{"id", ""}, {"updates", json::object()}}), "No task found matching id ''");
  EXPECT_EQ(b.error("task_delete", {{"id", "zzz"}}), "No task found matching id 'zzz'");
  EXPECT_EQ(b.ok("task_list").size(), 2u);
  EXPECT_EQ(b.ok("task_delete", {{"id", id}}), json());
  EXPECT_EQ(b.ok("task_list"), json::array({other}));
  EXPECT_FALSE(b.call("task_create", {{"title", 5}}).ok);
  // The empty text is a title like any other.
  EXPECT_EQ(b.ok("task_create", {{"title", ""}})["title"], "");
}

TEST(TaskBoardCommands, RecordsDecodeInTheirArrayForms) {
  // In the array form values go by position: the sandbox path, then the title. The optional ones
  // at the end may be left out here, while TaskUpdate wants all seven, null standing for an absent
  // one.
  auto create = records::from_text<TaskCreateArgs>(R"(["/s","t"])");
  ASSERT_TRUE(create) << create.error();
  EXPECT_FALSE(create->assignee);
  auto update = records::from_text<TaskUpdate>(R"([null,null,"done",null,null,null,null])");
  ASSERT_TRUE(update) << update.error();
  EXPECT_EQ(update->status, "done");
  EXPECT_FALSE(update->title);
  // Decoded from raw text, because a json object holds a key only once and could not carry the
  // duplicate.
  auto twice = records::from_text<TaskUpdate>(R"({"title":"a","title":"b"})");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with("duplicate field `title`")) << twice.error();
  auto short_update = records::from_text<TaskUpdate>(R"([null])");
  ASSERT_FALSE(short_update);
  EXPECT_NE(short_update.error().find("struct TaskUpdate with 7 elements"), std::string::npos) << short_update.error();
}

TEST(TaskBoardCommands, DeleteRemovesEveryTaskWithTheGivenBeginning) {
  BoardShell b;
  std::vector<TaskItem> tasks(3);
  for (int i = 0; i < 3; ++i) {
    // The ids come out as "ab0", "ab1" and "cd2". They are saved directly since task_create takes
    // no id, and the test needs two that share a beginning.
    tasks[i].id = std::string(i < 2 ? "ab" : "cd") + std::to_string(i);
    tasks[i].title = "t" + std::to_string(i);
  }
  ASSERT_TRUE(save_board(b.sandbox.str(), tasks));
  // The same short id means one task to a get and several to a delete: "ab" reads the first match,
  // "ab0", then removes both "ab0" and "ab1".
  EXPECT_EQ(b.ok("task_get", {{"id", "ab"}})["id"], "ab0");
  EXPECT_EQ(b.ok("task_delete", {{"id", "ab"}}), json());
  const auto left = b.ok("task_list");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["id"], "cd2");
}

TEST(TaskBoardCommands, UpdateAppliesOnlyThePresentFields) {
  BoardShell b;
  const auto made = b.ok("task_create", {{"title", "Plan"}, {"tags", {"a", "b"}}});
  const std::string id = made["id"];
  struct Case {
    json updates;
    std::function<void(const json&)> check;
  };
  const std::vector<Case> cases = {
      {json::object(), [&](const json& t) { EXPECT_EQ(t["title"], "Plan"); }},
      {{{"tags", json::array()}}, [](const json& t) { EXPECT_EQ(t["tags"], json::array()); }},
      {{{"dependsOn", {"dep-1"}}}, [](const json& t) { EXPECT_EQ(t["dependsOn"], json{"dep-1"}); }},
      {{{"Status", "done"}, {"status", nullptr}}, [](const json& t) { EXPECT_EQ(t["status"], "todo"); }},
      {{{"title", ""}, {"priority", "high"}},
       [](const json& t) {
         EXPECT_EQ(t["title"], "");
         EXPECT_EQ(t["priority"], "high");
       }},
      {json::array({nullptr, nullptr, "in_progress", nullptr, nullptr, nullptr, nullptr}),
       [](const json& t) { EXPECT_EQ(t["status"], "in_progress"); }},
  };
  for (const auto& c : cases) {
    // The task is looked up by the first six characters of its id, and the answer carries the
    // whole id.
    const auto updated = b.ok("task_update", {{"id", id.substr(0, 6)}, {"updates", c.updates}});
    EXPECT_EQ(updated["id"], id) << c.updates;
    c.check(updated);
  }
  // A wrong type in a field or in a list element refuses the whole update, and so does an array
  // without the seven elements.
  for (const auto& bad : {json{{"priority", 1}}, json{{"tags", "a"}}, json{{"tags", {1}}}, json::array()})
    EXPECT_FALSE(b.call("task_update", {{"id", id}, {"updates", bad}}).ok) << bad;
  EXPECT_EQ(b.error("task_update", {{"id", "zzz"}, {"updates", json::object()}}), "No task found matching id 'zzz'");
}

}  // namespace
}  // namespace kestrune::commands::tasks
