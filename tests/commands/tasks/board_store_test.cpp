// The board file: what a load accepts, skips and refuses, the saved layout, the sandbox checks,
// and writers of one board that never lose each other's changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "commands/tasks/board.h"
#include "commands/tasks/board_commands.h"
#include "support/temp_folder.h"

namespace kestrune::commands::tasks {
namespace {

using testing::TempFolder;

// Checks the board file from both sides: text written by hand is read with load_board, and what
// save_board writes is compared byte for byte. For that, line_for must give a record just as a
// save lays it out, with the same key order and no spaces. It puts the id and title in unescaped,
// so they must need no JSON escapes. The later tests go through the tool and command functions,
// which work on the same file.
std::string line_for(const std::string& id, const std::string& title) {
  return R"({"id":")" + id + R"(","title":")" + title +
         R"(","description":"","status":"todo","priority":"medium","assignee":"agent","tags":[],"dependsOn":[],)"
         R"("notes":[],"createdAt":"2025-03-07T09:05:00Z","updatedAt":"2025-03-07T09:05:00Z"})";
}

// Returns the bytes as they stand, so line ends count in a comparison. A missing file reads as
// empty text, like an empty one.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> titles(const std::string& sandbox) {
  std::vector<std::string> out;
  const auto tasks = load_board(sandbox);
  for (const auto& task : *tasks) out.push_back(task.title);
  return out;
}

TEST(TaskBoardStore, LoadsCleanLinesAndSkipsDamagedOnes) {
  TempFolder sandbox;
  const std::string good = line_for("aaaa", "A");
  const std::string full = line_for("bbbb", "B");
  // In order: keys missing, a text where the tags list belongs, the id key repeated, text after
  // the object, and no JSON at all. The 9 is the length of "tags":[] with its quotes.
  const std::vector<std::string> damaged = {
      R"({"id":"x","title":"no other keys"})",
      line_for("cccc", "C").replace(line_for("cccc", "C").find(R"("tags":[])"), 9, R"("tags":"t")"),
      R"({"id":"d","id":"e",)" + line_for("dddd", "D").substr(1),
      line_for("eeee", "E") + " trailing",
      "{not json",
  };
  // Blank lines, spaces around a record and Windows line ends must not cost the good line.
  std::string text = "\r\n  " + good + "  \r\n\n";
  for (const auto& line : damaged) text += line + "\n";
  // An extra key loads; the keys boards were written with before load too.
  text += full.substr(0, full.size() - 1) + R"(,"extra":1})" + "\r\n";
  text += R"({"id":"ffff","title":"Old","description":"","status":"done","priority":"low","assignee":"agent",)"
          R"("tags":["t"],"depends_on":["aaaa"],"notes":[],"created":"c","updated":"u"})";
  sandbox.write(".kestrune/tasks/board.jsonl", text);
  const auto tasks = load_board(sandbox.str());
  ASSERT_TRUE(tasks) << tasks.error();
  ASSERT_EQ(tasks->size(), 3u);
  EXPECT_EQ((*tasks)[0].title, "A");
  EXPECT_EQ((*tasks)[1].title, "B");
  EXPECT_EQ((*tasks)[2].depends_on, std::vector<std::string>{"aaaa"});
  EXPECT_EQ((*tasks)[2].created_at, "c");
  EXPECT_EQ((*tasks)[2].updated_at, "u");

  // A save writes only what was loaded: the damaged lines and the extra key are gone, the old key
  // names come out as dependsOn, createdAt and updatedAt, and the last line gains its line end.
  ASSERT_TRUE(save_board(sandbox.str(), *tasks));
  const auto saved = read(board_path(sandbox.str()));
  EXPECT_EQ(saved, good + "\n" + full + "\n" +
                       R"({"id":"ffff","title":"Old","description":"","status":"done","priority":"low","assignee":"agent",)"
                       R"("tags":["t"],"dependsOn":["aaaa"],"notes":[],"createdAt":"c","updatedAt":"u"})" + "\n");
  ASSERT_TRUE(save_board(sandbox.str(), {}));
  EXPECT_EQ(read(board_path(sandbox.str())), "");
}

TEST(TaskBoardStore, MissingBoardIsEmptyAndBadFilesOrSandboxesFail) {
  TempFolder sandbox;
  // A sandbox without a board loads as an empty one, and the load creates no folder.
  EXPECT_TRUE(load_board(sandbox.str())->empty());
  EXPECT_FALSE(std::filesystem::exists(sandbox.path() / ".kestrune"));

  TempFolder binary;
  // The byte 0xff never occurs in UTF-8. It fails the whole load, unlike a damaged JSON line,
  // which is only skipped.
  binary.write(".kestrune/tasks/board.jsonl", line_for("a", "\xff"));
  EXPECT_EQ(load_board(binary.str()).error(), "Failed to read task board: stream did not contain valid UTF-8");

  // A missing sandbox folder is an error, though a missing board inside an existing one is not.
  EXPECT_TRUE(load_board((sandbox.path() / "gone").string()).error().starts_with("Failed to read task board: "));
  EXPECT_TRUE(load_board("").error().starts_with("Failed to read task board: "));
  const auto file = sandbox.write("plain.txt", "x");
  EXPECT_TRUE(save_board(file.string(), {}).error().starts_with("Failed to create tasks dir: "));

  // A .kestrune that links out of the sandbox is refused, for reading and for writing.
  TempFolder outside;
  TempFolder linked;
  std::filesystem::create_symlink(outside.path(), linked.path() / ".kestrune");
  EXPECT_EQ(load_board(linked.str()).error(), "Failed to read task board: the tasks folder lies outside the sandbox");
  EXPECT_EQ(save_board(linked.str(), {}).error(), "Failed to create tasks dir: the tasks folder lies outside the sandbox");
  EXPECT_FALSE(task_create({{"title", "x"}}, linked.str()));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(TaskBoardStore, ABoardFileThatCannotBeMadeSaysSo) {
  TempFolder sandbox;
  // A folder is made at the very path of the board file, so its parent exists and only opening the
  // file can fail.
  std::filesystem::create_directories(board_path(sandbox.str()));
  EXPECT_EQ(save_board(sandbox.str(), {}).error(), "Failed to create task board file: Is a directory");
  EXPECT_EQ(task_create({{"title", "x"}}, sandbox.str()).error(), "Failed to create task board file: Is a directory");
}

TEST(TaskBoardStore, AnEmptyNoteIsAddedAndAMissingOneRefused) {
  TempFolder sandbox;
  ASSERT_TRUE(task_create({{"title", "Ship"}}, sandbox.str()));
  const auto id = load_board(sandbox.str())->at(0).id;
  EXPECT_EQ(task_add_note({{"id", id}, {"note", ""}}, sandbox.str()).value(), "Added note to task 'Ship'");
  // A note that is not text is refused with the same message as an absent one. Neither adds
  // anything, so the board ends with just the empty note.
  EXPECT_EQ(task_add_note({{"id", id}, {"note", 3}}, sandbox.str()).error(), "task_add_note requires 'note'");
  EXPECT_EQ(task_add_note({{"id", id}}, sandbox.str()).error(), "task_add_note requires 'note'");
  EXPECT_EQ(load_board(sandbox.str())->at(0).notes, std::vector<std::string>{""});
}

TEST(TaskBoardStore, PrefixLookupTakesTheFirstAndEmptyIdsMatchNothing) {
  std::vector<TaskItem> tasks(3);
  tasks[0].id = "abc1";
  tasks[1].id = "abc2";
  tasks[2].id = "b";
  // The first match in board order wins, so "abc" gives "abc1". An id longer than the stored one,
  // such as "abc1x", matches nothing.
  EXPECT_EQ(find_task(tasks, "abc")->id, "abc1");
  EXPECT_EQ(find_task(tasks, "abc2")->id, "abc2");
  EXPECT_EQ(find_task(tasks, "abc1x"), nullptr);
  EXPECT_EQ(find_task(tasks, ""), nullptr);
}

TEST(TaskBoardStore, ToolsAndCommandsWritingAtOnceLoseNothing) {
  TempFolder sandbox;
  constexpr int kEach = 20;
  std::vector<std::thread> writers;
  // One thread creates tasks through the tool and the other through the command body. Each create
  // has to keep the tasks already in the file, so if the two did not exclude each other, one could
  // save a list read before the other's change and drop it.
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const auto title = (w == 0 ? "tool " : "command ") + std::to_string(i);
        if (w == 0) {
          EXPECT_TRUE(task_create({{"title", title}}, sandbox.str()));
        } else {
          // A failed ASSERT in here leaves only this thread's function. The count after the joins
          // then falls short as well.
          auto made = task_create_command_body({sandbox.str(), title, {}, {}, {}, {}});
          ASSERT_TRUE(made) << made.error();
          EXPECT_EQ(made->title, title);
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Both writers must be joined before the count, which is 2 x 20 = 40 when no task was lost.
  EXPECT_EQ(titles(sandbox.str()).size(), 2u * kEach);
}

}  // namespace
}  // namespace kestrune::commands::tasks
