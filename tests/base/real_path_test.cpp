// Paths resolved as the kernel sees them: links followed in the existing prefix, the missing rest
// appended as written, and never a trailing separator on a file that does not exist yet.

#include "base/real_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace kestrune::base {
namespace {
namespace fs = std::filesystem;

class RealPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "real-path-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "project" / "src");
    fs::create_directories(root_ / "outside");
    fs::create_directory_symlink(root_ / "outside", root_ / "project" / "link");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(RealPath, ResolvesExistingPrefixAndKeepsTheMissingRest) {
  const fs::path project = root_ / "project";
  struct Case {
    fs::path input;
    fs::path expected;
  };
  const Case cases[] = {
      {project / "src", project / "src"},
      {project / "new.txt", project / "new.txt"},
      {project / "src" / "a" / "b.txt", project / "src" / "a" / "b.txt"},
      {project / "link" / "new.txt", root_ / "outside" / "new.txt"},
      {project / "src" / ".." / "new.txt", project / "new.txt"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_with_symlinks(c.input);
    ASSERT_TRUE(resolved.has_value()) << c.input << ": " << resolved.error();
    EXPECT_EQ(*resolved, c.expected) << c.input;
    // A file still to be created names itself, and its folder is its parent.
    EXPECT_TRUE(resolved->has_filename()) << c.input;
    EXPECT_EQ(resolved->parent_path(), c.expected.parent_path()) << c.input;
  }
}

TEST_F(RealPath, RefusesParentStepsInTheMissingRest) {
  auto resolved = resolve_with_symlinks(root_ / "project" / "missing" / ".." / "x");
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "path leaves its folder");
}

TEST_F(RealPath, InsideComparesWholeComponents) {
  EXPECT_TRUE(path_inside(root_ / "project" / "src", root_ / "project"));
  EXPECT_TRUE(path_inside(root_ / "project", root_ / "project"));
  EXPECT_FALSE(path_inside(root_ / "project-other", root_ / "project"));
  EXPECT_FALSE(path_inside(root_ / "outside", root_ / "project"));
}

}  // namespace
}  // namespace kestrune::base
