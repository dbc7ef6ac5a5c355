// Where the library that keeps other programs out of the engine host is looked for.
#include <gtest/gtest.h>

#include "db/surreal/host_process.h"
#include "support/temp_folder.h"

namespace kestrune::db::surreal {
namespace {

namespace fs = std::filesystem;

// A copied program finds the library beside it first; the build's file serves a program run where
// it was built.
TEST(HostGuard, IsFoundBesideTheProgramThenInTheBuild) {
  kestrune::testing::TempFolder folder;
  const fs::path program = folder.path() / "copy";
  const fs::path beside = program / host_unreadable_library_name;
  const fs::path built = folder.path() / "build" / "lib" / host_unreadable_library_name;
  struct Case {
    const char* name;
    std::vector<fs::path> libraries;
    std::optional<fs::path> program_folder;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"beside and built", {beside, built}, program, beside},
      {"beside only", {beside}, program, beside},
      {"built only", {built}, program, built},
      {"program unknown", {beside, built}, std::nullopt, built},
      {"nowhere", {}, program, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(program);
    fs::remove_all(folder.path() / "build");
    fs::create_directories(program);
    for (const auto& library : c.libraries) folder.write(fs::relative(library, folder.path()).string(), "");
    EXPECT_EQ(find_host_unreadable_library(c.program_folder, built), c.found);
  }
  // A folder of the library's name is no library.
  fs::create_directories(beside);
  EXPECT_EQ(find_host_unreadable_library(program, built), std::nullopt);
  EXPECT_EQ(host_unreadable_places(program, built), (std::vector<fs::path>{beside, built}));
}

}  // namespace
}  // namespace kestrune::db::surreal
