#include "tool_shell_exec/wrapped_programs.h"

#include <gtest/gtest.h>

namespace tool_shell_exec {
namespace {

using Words = std::vector<std::string>;

TEST(WrappedPrograms, FindsEveryExecOfFind) {
  const Words args = {".", "-exec", "cat", "{}", ";", "-delete", "-ok", "vim", "+"};
  EXPECT_EQ(wrapped_commands("find", args), (std::vector<Words>{{"cat", "{}"}, {"rm"}, {"vim"}}));
}

TEST(WrappedPrograms, PlainProgramsRunNothing) {
  EXPECT_TRUE(wrapped_commands("ls", Words{"-la"}).empty());
  EXPECT_TRUE(wrapped_commands("grep", Words{"system"}).empty());
}

TEST(WrappedPrograms, EnvSkipsOptionsAndAssignments) {
  EXPECT_EQ(wrapped_commands("env", Words{"-i", "A=1", "--", "B=2"}), (std::vector<Words>{{"B=2"}}));
  EXPECT_EQ(wrapped_commands("env", Words{"-C", "/tmp", "ls", "-l"}), (std::vector<Words>{{"ls", "-l"}}));
}

TEST(WrappedPrograms, RgStartsItsPreprocessor) {
  EXPECT_EQ(wrapped_commands("rg", Words{"--pre", "sh", "x", "--pre=./unzip"}), (std::vector<Words>{{"sh"}, {"./unzip"}}));
  EXPECT_TRUE(wrapped_commands("rg", Words{"--pre-glob", "*.gz", "--pre=", "x"}).empty());
}

}  // namespace
}  // namespace tool_shell_exec
