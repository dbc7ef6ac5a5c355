// The path rule and the project confinement, with symlinks that lead out of the project.
#include "tools/project_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace kestrune::commands::agent::tools {
namespace {
namespace fs = std::filesystem;

TEST(PathRule, TrimsUnquotesAndJoins) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/p"},          {".", "/p"},          {"  . ", "/p"},      {"\"src/a.rs\"", "/p/src/a.rs"},
      {"\"src", "/p/\"src"}, {"/etc/x", "/etc/x"}, {" a/b ", "/p/a/b"}, {"../x", "/p/../x"},
      {"\"\"", "/p"},      {"\"/abs\"", "/abs"},
      // One pair only, and only a pair: a lone or unmatched quote stays in the name.
      {"\"", "/p/\""},     {"src\"", "/p/src\""}, {"\"\"a\"\"", "/p/\"a\""},
  };
  for (const auto& [path, resolved] : cases) EXPECT_EQ(resolve_sandbox_path(path, "/p"), resolved) << path;
}

TEST(ProjectConfinement, KeepsPathsInsideTheRealProjectFolder) {
  testing::TempFolder temp;
  const fs::path project = temp.path() / "project";
  fs::create_directories(project / "src");
  fs::create_directories(temp.path() / "outside");
  fs::create_directories(temp.path() / "project-sibling");
  fs::create_symlink(temp.path() / "outside", project / "escape");
  fs::create_symlink(project / "src", project / "inner_link");
  const std::string root = project.string();
  struct Case {
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {"src/main.rs", true},
      {"new/dir/file.txt", true},  // missing parts are fine
      {".", true},
      {"", true},
      {"inner_link/x", true},
      {"src/../src/a", true},  // ".." inside the existing prefix is resolved by the file system
      {"../outside/x", false},
      {"escape/x", false},
      {"escape", false},
      {"missing/../../outside", false},  // ".." after the existing prefix
      {"/etc/passwd", false},
      {(temp.path() / "project-sibling" / "x").string(), false},  // same prefix, another folder
      {(project / "src" / "ok").string(), true},
  };
  for (const auto& c : cases) {
    auto confined = confine_to_project(c.path, root);
    EXPECT_EQ(confined.has_value(), c.inside) << c.path;
    if (confined) { EXPECT_TRUE(confined->string().starts_with(fs::canonical(project).string())) << c.path; }
  }
  // A project folder given through a symlink is compared by its real path.
  fs::create_symlink(project, temp.path() / "project-link");
  EXPECT_TRUE(confine_to_project("src/main.rs", (temp.path() / "project-link").string()));
  EXPECT_FALSE(confine_to_project("x", ""));
}

// Every writer's rule: no ".git" below the project folder, as written or where a link leads; the
// folder's own name is the user's; a path out of the project keeps confine_path's refusal.
TEST(ProjectConfinement, AWriteNamesNoGitFolderBelowTheProject) {
  testing::TempFolder temp;
  const fs::path project = temp.path() / ".git" / "project";
  fs::create_directories(project / ".git");
  std::ofstream(project / ".git" / "config") << "[core]\n";
  fs::create_directories(project / "src");
  fs::create_directory_symlink(project / ".git", project / "meta");
  fs::create_symlink(project / ".git" / "config", project / "settings");
  const std::string root = project.string();
  struct Case {
    std::string path;
    bool writable;
  };
  const Case cases[] = {
      {"src/main.rs", true},
      {".gitignore", true},
      {".gitmodules", true},
      {"a.git/x", true},
      {".github/workflows/ci.yml", true},
      {"new/dir/file.txt", true},
      {".git", false},
      {".git/config", false},
      {".GIT/hooks/pre-commit", false},
      {"plans/sub/.git", false},
      {"plans/sub/.Git/config", false},
      {"src/../.git/config", false},
      {"meta/hooks/pre-commit", false},
      {"settings", false},
      {(project / "vendor" / ".git").string(), false},
  };
  for (const auto& c : cases) {
    auto confined = confine_write_to_project(c.path, root);
    EXPECT_EQ(confined.has_value(), c.writable) << c.path;
    if (!confined) {
      EXPECT_EQ(confined.error(), kGitFolderRefusal) << c.path;
    }
  }
  auto outside = confine_write_to_project("../elsewhere", root);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().ends_with("is outside the project folder")) << outside.error();
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
