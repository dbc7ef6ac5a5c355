// The ignore-aware walk against trees made with the real git, `git check-ignore` as the oracle for
// what git ignores; .ignore files, hidden entries, links and depth by their own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "ingest/source_files.h"
#include "ingest/walk/folder_walk.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::ingest {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::set<std::string> relative_set(const std::vector<fs::path>& files, const fs::path& root) {
  std::set<std::string> out;
  for (const auto& f : files) out.insert(f.lexically_relative(root).generic_string());
  return out;
}

class IngestWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    // git and the walk read the same (empty) user configuration.
    env_.set("HOME", home_.str()).unset("XDG_CONFIG_HOME").set("GIT_CONFIG_NOSYSTEM", "1");
  }
  kestrune::testing::TempFolder home_;
  kestrune::testing::ScopedEnv env_;
};

TEST_F(IngestWalk, GitIgnoreRulesAgreeWithGitCheckIgnore) {
  kestrune::testing::TempFolder tree;
  const fs::path root = tree.path() / "repo";
  fs::create_directories(root);
  ASSERT_EQ(run("git -C '" + root.string() + "' init -q 2>&1"), "");
  home_.write(".gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
  home_.write("global-ignore", "*.gen.go\n");
  tree.write("repo/.git/info/exclude", "local_only.py\n");
  tree.write("repo/.gitignore", "vendor/\n/top.rs\nbuild*\n!build_keep.go\ndocs/**/*.md\n");
  tree.write("repo/src/.gitignore", "*.tmp.c\n!keep.tmp.c\nnested/deep/\n");
  for (const char* file : {"main.go", "top.rs", "src/top.rs", "vendor/lib.go", "src/vendor/x.go", "build.go",
                           "build_keep.go", "docs/a/b/readme.md", "docs/x.md", "src/a.tmp.c", "src/keep.tmp.c",
                           "src/nested/deep/d.py", "src/nested/ok.py", "x.gen.go", "local_only.py", "z.ts",
                           "a/b.go", "a-b.go"}) {
    tree.write(std::string("repo/") + file, "x\n");
  }
  tree.write("repo/.hidden/h.go", "x\n");
  tree.write("repo/.github/x.go", "x\n");

  const auto walked = relative_set(walk::walk_files(root), root);
  std::set<std::string> expected;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = entry.path().lexically_relative(root).generic_string();
    if (!entry.is_regular_file() || rel.starts_with(".") || rel.find("/.") != std::string::npos) continue;
    if (run("git -C '" + root.string() + "' check-ignore -q '" + rel + "' && echo ignored") == "ignored\n") continue;
    expected.insert(rel);
  }
  EXPECT_EQ(walked, expected);
  EXPECT_TRUE(walked.contains("build_keep.go"));
  EXPECT_FALSE(walked.contains("src/vendor/x.go"));
  EXPECT_FALSE(walked.contains("x.gen.go"));

  // Sorted component by component.
  const auto sorted = collect_source_files(root.string());
  std::vector<std::string> names;
  for (const auto& p : sorted) names.push_back(p.lexically_relative(root).generic_string());
  const auto a_b = std::ranges::find(names, "a/b.go"), a_dash = std::ranges::find(names, "a-b.go");
  ASSERT_NE(a_b, names.end());
  ASSERT_NE(a_dash, names.end());
  EXPECT_LT(a_b, a_dash);
}

TEST_F(IngestWalk, OutsideAWorkTreeOnlyIgnoreFilesCount) {
  kestrune::testing::TempFolder tree;
  tree.write(".gitignore", "vendor/\n");
  tree.write(".ignore", "*.py\n!keep.py\n");
  tree.write("sub/.ignore", "*.rs\n");
  for (const char* file : {"vendor/v.go", "a.py", "keep.py", "b.rs", "sub/c.rs", "sub/d.go", ".hidden.go"}) {
    tree.write(file, "x\n");
  }
  EXPECT_EQ(relative_set(walk::walk_files(tree.path()), tree.path()),
            (std::set<std::string>{"vendor/v.go", "keep.py", "b.rs", "sub/d.go"}));
}

TEST_F(IngestWalk, ParentIgnoreFilesApplyAndLinksDepthAndMissingFolders) {
  kestrune::testing::TempFolder tree;
  tree.write(".ignore", "skipped.go\n");
  tree.write("project/skipped.go", "x\n");
  tree.write("project/kept.go", "x\n");
  fs::create_symlink(tree.path() / "project" / "kept.go", tree.path() / "project" / "link.go");
  fs::create_directory_symlink(tree.path() / "project", tree.path() / "project" / "loop");
  // A file is 50 levels below the folder when 49 folders lie between.
  std::string deep = "project";
  for (int i = 0; i < 49; ++i) deep += "/d";
  tree.write(deep + "/deepest_kept.go", "x\n");
  tree.write(deep + "/d/too_deep.go", "x\n");
  const fs::path root = tree.path() / "project";
  const auto walked = relative_set(walk::walk_files(root), root);
  EXPECT_TRUE(walked.contains("kept.go"));
  EXPECT_FALSE(walked.contains("skipped.go"));
  EXPECT_FALSE(walked.contains("link.go"));
  EXPECT_EQ(std::ranges::count_if(walked, [](const std::string& f) { return f.ends_with("too_deep.go"); }), 0);
  EXPECT_EQ(std::ranges::count_if(walked, [](const std::string& f) { return f.ends_with("deepest_kept.go"); }), 1);
  EXPECT_TRUE(walk::walk_files(tree.path() / "missing").empty());
  EXPECT_TRUE(collect_source_files((tree.path() / "missing").string()).empty());
}

TEST(IngestRelativePath, RemovesTheFolderByWholeComponents) {
  EXPECT_EQ(relative_path("/a/b/c.go", "/a/b"), "c.go");
  EXPECT_EQ(relative_path("/a/b/c.go", "/a/b/"), "c.go");
  EXPECT_EQ(relative_path("/a/bc/d.go", "/a/b"), "/a/bc/d.go");
  EXPECT_EQ(relative_path("/a/b/x/\xff.go", "/a/b"), "x/\xEF\xBF\xBD.go");
}

}  // namespace
}  // namespace kestrune::ingest
