/*
 * Lays out one small tree of scripts, plain files and folders, then runs find_program over a table
 * of program, PATH and working folder, comparing each answer with the expected path or errno.
 */
#include "process/program_lookup.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

TEST(ProgramLookup, FollowsPathLikeExecvp) {
  testing::TempFolder folder;
  const std::string first = folder.str() + "/first";
  const std::string second = folder.str() + "/second";
  folder.script("first/tool", "");
  folder.script("second/tool", "");
  folder.script("second/other", "");
  folder.write("first/plain", "not executable");
  folder.script("second/plain", "");
  // Writing the file makes first/sub a folder; folders normally carry execute bits too, so a check
  // of permission alone would take it for a program.
  folder.write("first/sub/.keep", "");
  // The sole match on that PATH cannot be run, so the answer is EACCES, where no match at all
  // gives ENOENT.
  folder.write("only-plain/plain", "");

  struct Case {
    std::string program;
    // Unset and empty differ: nullopt falls back to default folders, while "" counts as one empty
    // entry.
    std::optional<std::string> path;
    std::optional<std::string> working_dir;
    std::expected<std::string, int> found;
  };
  const Case cases[] = {
      {"tool", first + ":" + second, {}, first + "/tool"},
      {"other", first + ":" + second, {}, second + "/other"},
      {"plain", first + ":" + second, {}, second + "/plain"},          // skips the non-executable file
      {"sub", first, {}, std::unexpected(EACCES)},                      // a folder is not a program
      {"plain", folder.str() + "/only-plain", {}, std::unexpected(EACCES)},
      {"missing", first + ":" + second, {}, std::unexpected(ENOENT)},
      {"tool", ":" + second, first, "./tool"},                          // empty entry: the child's folder
      {"tool", "", second, "./tool"},
      {"sh", std::nullopt, {}, "/bin/sh"},                              // PATH unset: /bin:/usr/bin
      {"./anything", first, {}, "./anything"},                          // a name with "/" is used as given
      {"", first, {}, std::unexpected(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.path.value_or("<unset>"));
    EXPECT_EQ(find_program(c.program, c.path, c.working_dir), c.found);
  }
}

}  // namespace
}  // namespace kestrune::process
