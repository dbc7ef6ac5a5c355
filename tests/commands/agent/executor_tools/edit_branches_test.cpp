// edit_file, preview_edit, replace_lines, move_to_trash and verify_build_or_test in a temporary
// project; the trash is a temporary XDG_DATA_HOME.
#include "commands/agent/executor_tools/edit_branches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "commands/agent/executor_tools/build_scripts.h"
#include "commands/agent/executor_tools/desktop_trash.h"
#include "commands/agent/executor_tools/file_tools.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Project {
  testing::TempFolder folder;
  fs::path root = fs::canonical(folder.path()) / "project";
  fs::path outside = fs::canonical(folder.path()) / "outside.txt";
  tools::ExecutorContext context;
  Project() {
    fs::create_directories(root);
    context.sandbox_path = root.string();
    std::ofstream(outside) << "keep\n";
    fs::create_directory_symlink(folder.path(), root / "link");
  }
  fs::path write(const std::string& name, const std::string& text) const {
    const auto file = root / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string path(const std::string& name) const { return (root / name).string(); }
  std::vector<std::string> hostile() const {
    return {outside.string(), "../outside.txt", "link/outside.txt", "a/../../outside.txt"};
  }
};

TEST(ExecutorEditTools, EditFileModesAndAliases) {
  Project project;
  const auto file = project.write("a.txt", "alpha\n  beta   gamma\nalpha\n");
  EXPECT_TRUE(edit_file_tool({{"file_path", "a.txt"}, {"search", "alpha"}, {"replace", "x"}, {"dry_run", true}},
                             project.context)
                  .starts_with("Preview: would replace first of 2 matches in " + file.string() +
                               " (dry run — no changes written)\n\n--- a/"));
  EXPECT_EQ(contents(file), "alpha\n  beta   gamma\nalpha\n");
  // Capital letters select no mode: exact, so the squashed text does not match.
  EXPECT_TRUE(edit_file_tool({{"file_path", "a.txt"}, {"search_content", "beta gamma"}, {"replace", "b"},
                              {"match_mode", "FUZZY"}},
                             project.context)
                  .starts_with("EDIT FAILED: No matches found."));
  EXPECT_TRUE(edit_file_tool({{"file_path", "a.txt"}, {"search_content", "beta gamma"},
                              {"replace_content", "  delta"}, {"match_mode", "fuzzy"}},
                             project.context)
                  .starts_with("Replaced 1 match in " + file.string() + "\n\n"));
  EXPECT_EQ(contents(file), "alpha\n  delta\nalpha\n");
  EXPECT_TRUE(edit_file_tool({{"file_path", "a.txt"}, {"search", "("}, {"match_mode", "regex"}}, project.context)
                  .starts_with("EDIT FAILED: Invalid regex: "));
  EXPECT_TRUE(edit_file_tool({{"file_path", "none.txt"}, {"search", "a"}}, project.context)
                  .starts_with("EDIT FAILED: Cannot read file: "));
}

TEST(ExecutorEditTools, PreviewAndReplaceLines) {
  Project project;
  const auto file = project.write("b.txt", "one\n    two\nthree\n");
  EXPECT_EQ(preview_edit_tool({{"file_path", "b.txt"}, {"proposed_content", "one\n    two\nthree\n"}}, project.context),
            "No differences found.");
  EXPECT_NE(preview_edit_tool({{"file_path", "b.txt"}, {"proposed_content", "one\n"}}, project.context).find("-three"),
            std::string::npos);
  EXPECT_EQ(contents(file), "one\n    two\nthree\n");
  const auto replaced =
      replace_lines_tool({{"file_path", "b.txt"}, {"start_line", 2}, {"end_line", 2}, {"new_content", "TWO\n2"}},
                         project.context);
  EXPECT_TRUE(replaced.starts_with("Replaced lines 2-2 (1 lines) with 2 lines in " + file.string() + "\n\n"))
      << replaced;
  EXPECT_EQ(contents(file), "one\n    TWO\n    2\nthree\n");
  EXPECT_EQ(replace_lines_tool({{"file_path", "b.txt"}, {"start_line", 9}, {"end_line", 9}}, project.context),
            "REPLACE_LINES FAILED: start_line 9 is out of range (file has 4 lines)");
}

TEST(ExecutorEditTools, EditToolsStayInsideTheProject) {
  Project project;
  // The system reads a path up to a NUL: this one would be checked as "x" and opened as notes.md.
  const auto notes = project.write("notes.md", "keep\n");
  auto paths = project.hostile();
  paths.push_back(std::string("notes.md\0../x", 14));
  for (const auto& path : paths) {
    const nlohmann::json edit = {{"file_path", path}, {"search", "keep"}, {"replace", "gone"}};
    EXPECT_TRUE(edit_file_tool(edit, project.context).starts_with("EDIT FAILED: Path '")) << path;
    EXPECT_TRUE(edit_file_tool(edit, project.context).ends_with("' is outside allowed directories")) << path;
    EXPECT_TRUE(replace_lines_tool({{"file_path", path}, {"new_content", "gone"}}, project.context)
                    .starts_with("REPLACE_LINES FAILED: Path '"))
        << path;
    EXPECT_TRUE(preview_edit_tool({{"file_path", path}}, project.context).starts_with("Error: Path '")) << path;
  }
  EXPECT_EQ(contents(project.outside), "keep\n");
  EXPECT_EQ(contents(notes), "keep\n");
}

struct Trash {
  testing::TempFolder data;
  testing::ScopedEnv env;
  Trash() { env.set("XDG_DATA_HOME", data.str()); }
  fs::path files() const { return data.path() / "Trash" / "files"; }
  fs::path info() const { return data.path() / "Trash" / "info"; }
};

// Every tool that writes, moves or removes a file passes the one ".git" rule: a repository's
// settings and hooks, and a ".git" folder or "gitdir:" file that would make a folder a repository,
// stay as they are, whichever way the path reaches them.
TEST(ExecutorEditTools, NoWriterTouchesAGitFolder) {
  Project project;
  const auto config = project.write(".git/config", "[core]\n");
  project.write(".GIT/config", "[core]\n");
  project.write("plans/old/.git/HEAD", "ref: refs/heads/main\n");
  fs::create_directory_symlink(project.root / ".git", project.root / "meta");
  const nlohmann::json variables = {{"app_name", "A"}, {"project_dir", "/p"}, {"app_slug", "a"}};
  const std::string refusal = "Cannot modify sensitive path containing '.git/'";
  struct Writer {
    const char* name;
    std::function<std::string(const std::string&)> call;
    std::string prefix;
  };
  const Writer writers[] = {
      {"write_file", [&](const std::string& path) {
         return write_file_tool({{"path", path}, {"content", "gitdir: /x\n"}}, project.context);
       }, "Error writing file: "},
      {"edit_file", [&](const std::string& path) {
         return edit_file_tool({{"file_path", path}, {"search", "[core]"}, {"replace", "[x]"}}, project.context);
       }, "EDIT FAILED: "},
      {"replace_lines", [&](const std::string& path) {
         return replace_lines_tool({{"file_path", path}, {"new_content", "x"}}, project.context);
       }, "REPLACE_LINES FAILED: "},
      {"create_build_script", [&](const std::string& path) {
         return create_build_script_tool({{"platform", "macos"}, {"output_path", path}, {"variables", variables}},
                                         project.context);
       }, "Script generated but write failed: "},
      {"move_to_trash", [&](const std::string& path) {
         return move_to_trash_tool({{"paths", {path}}}, project.context);
       }, "ERROR: "},
  };
  Trash trash;
  for (const auto& writer : writers) {
    for (const std::string path : {".git/config", ".GIT/config", "meta/config", "plans/old/.git/HEAD", "plans/old/.git"}) {
      std::string answer = writer.call(path);
      if (answer.ends_with('\n')) answer.pop_back();
      EXPECT_EQ(answer, writer.prefix + refusal) << writer.name << " " << path;
    }
  }
  EXPECT_EQ(contents(config), "[core]\n");
  EXPECT_EQ(contents(project.root / "plans/old/.git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_FALSE(fs::exists(trash.files()));
}

TEST(ExecutorEditTools, MoveToTrashReportsEveryPath) {
  Project project;
  Trash trash;
  const auto file = project.write("gone.txt", "x");
  project.write("dir/inner.txt", "y");
  const auto answer = move_to_trash_tool(
      {{"paths", {"missing.txt", "gone.txt", 5, "dir", project.outside.string(), "link/outside.txt"}}},
      project.context);
  EXPECT_EQ(answer, "Moved to trash: " + file.string() + "\nMoved to trash: " + project.path("dir") +
                        "\nERROR: Path does not exist: " + project.path("missing.txt") + "\nERROR: Path '" +
                        project.outside.string() + "' is outside allowed directories\nERROR: Path '" +
                        project.path("link/outside.txt") + "' is outside allowed directories\n");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(contents(trash.files() / "gone.txt"), "x");
  EXPECT_EQ(contents(trash.files() / "dir" / "inner.txt"), "y");
  EXPECT_TRUE(contents(trash.info() / "gone.txt.trashinfo")
                  .starts_with("[Trash Info]\nPath=" + trash_info_path(file.string()) + "\nDeletionDate="));
  EXPECT_TRUE(fs::exists(project.outside));
  for (const auto& none : {nlohmann::json{{"paths", nlohmann::json::array()}}, nlohmann::json{{"paths", "a"}},
                           nlohmann::json::array()})
    EXPECT_EQ(move_to_trash_tool(none, project.context), "No paths provided.");
}

TEST(ExecutorEditTools, TrashTakesALinkNotItsTarget) {
  Project project;
  Trash trash;
  const auto target = project.write("real.txt", "kept");
  fs::create_symlink(target, project.root / "alias.txt");
  EXPECT_EQ(move_to_trash_tool({{"paths", {"alias.txt", "."}}}, project.context),
            "Moved to trash: " + project.path("alias.txt") + "\nERROR: Path '" + project.root.string() +
                "' is outside allowed directories\n");
  EXPECT_TRUE(fs::is_symlink(trash.files() / "alias.txt"));
  EXPECT_EQ(contents(target), "kept");
  EXPECT_TRUE(fs::exists(project.root));
}

TEST(ExecutorEditTools, TrashNamesNeverCollide) {
  Project project;
  Trash trash;
  for (int i = 0; i < 3; ++i) {
    project.write("same.txt", std::to_string(i));
    EXPECT_TRUE(move_to_trash_tool({{"paths", {"same.txt"}}}, project.context).starts_with("Moved to trash: "));
  }
  EXPECT_EQ(contents(trash.files() / "same.txt"), "0");
  EXPECT_EQ(contents(trash.files() / "same.txt.2"), "1");
  EXPECT_EQ(contents(trash.files() / "same.txt.3"), "2");
  EXPECT_TRUE(fs::exists(trash.info() / "same.txt.3.trashinfo"));
}

// Our layout is the one gio's own trash writes: the same files/ and info/ entries.
TEST(ExecutorEditTools, TrashLayoutMatchesGio) {
  Project project;
  Trash trash;
  project.write("ours.txt", "1");
  project.write("theirs.txt", "2");
  ASSERT_TRUE(move_to_desktop_trash(project.root / "ours.txt"));
  const std::string command = "XDG_DATA_HOME='" + trash.data.str() + "' gio trash '" + project.path("theirs.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& name : {"ours.txt", "theirs.txt"}) {
    EXPECT_TRUE(fs::exists(trash.files() / name)) << name;
    const auto record = contents(trash.info() / (std::string(name) + ".trashinfo"));
    EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + project.path(name) + "\nDeletionDate=")) << record;
  }
}

TEST(ExecutorEditTools, TrashInfoPathEncoding) {
  EXPECT_EQ(trash_info_path("/a b/ü%.txt"), "/a%20b/%C3%BC%25.txt");
}

TEST(ExecutorEditTools, VerifyBuildOrTest) {
  Project project;
  EXPECT_EQ(verify_build_or_test_tool({{"command", "pwd"}}, project.context),
            "PASS (exit 0)\n── stdout ──\n" + project.root.string() + "\n\n");
  EXPECT_EQ(verify_build_or_test_tool({{"command", "echo bad >&2; exit 3"}, {"timeout_sec", "5"}}, project.context),
            "FAIL (exit 3)\n── stderr ──\nbad\n\n");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
