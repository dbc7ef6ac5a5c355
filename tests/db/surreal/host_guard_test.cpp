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
    for (const auto& library : c.libraries) {
      fs::create_directories(library.parent_path());
      fs::copy_file(KESTRUNE_TEST_HOST_GUARD, library);
    }
    EXPECT_EQ(find_host_unreadable_library(c.program_folder, built), c.found);
  }
  // A folder of the library's name is no library.
  fs::create_directories(beside);
  EXPECT_EQ(find_host_unreadable_library(program, built), std::nullopt);
  EXPECT_EQ(host_unreadable_places(program, built), (std::vector<fs::path>{beside, built}));
}

// A file of the library's name is not enough: the loader skips an empty one and loads another
// library (the web processes' guard, the host's other preloaded library) without a word, and the
// host would start readable. Such a file is passed over for the build's real one, or leaves none.
TEST(HostGuard, OnlyTheGuardItselfCounts) {
  kestrune::testing::TempFolder folder;
  const fs::path program = folder.path() / "copy";
  const fs::path beside = program / host_unreadable_library_name;
  const fs::path built = folder.path() / "build" / host_unreadable_library_name;
  fs::create_directories(program);
  fs::create_directories(built.parent_path());
  fs::copy_file(KESTRUNE_TEST_HOST_GUARD, built);
  struct Case {
    const char* name;
    const char* library;  // copied in its place; nothing: an empty file
  };
  const Case cases[] = {
      {"an empty file", nullptr},
      {"the web processes' guard", KESTRUNE_TEST_WEB_GUARD},
      {"the host's other library", KESTRUNE_TEST_ZERO_MUTEXES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(beside);
    if (c.library) {
      fs::copy_file(c.library, beside);
    } else {
      folder.write(fs::relative(beside, folder.path()).string(), "");
    }
    EXPECT_EQ(find_host_unreadable_library(program, built), built);
    EXPECT_EQ(find_host_unreadable_library(program, folder.path() / "nowhere.so"), std::nullopt);
  }
  fs::remove(beside);
  fs::copy_file(KESTRUNE_TEST_HOST_GUARD, beside);
  EXPECT_EQ(find_host_unreadable_library(program, folder.path() / "nowhere.so"), beside);
  // Nor where its path holds a blank or a colon, which LD_PRELOAD parts names at: the host could not
  // preload it from there either.
  for (const char* odd_folder : {"a b", "a:b"}) {
    const fs::path odd = folder.path() / odd_folder / host_unreadable_library_name;
    fs::create_directories(odd.parent_path());
    fs::copy_file(KESTRUNE_TEST_HOST_GUARD, odd);
    EXPECT_EQ(find_host_unreadable_library(std::nullopt, odd), std::nullopt) << odd;
  }
}

}  // namespace
}  // namespace kestrune::db::surreal
