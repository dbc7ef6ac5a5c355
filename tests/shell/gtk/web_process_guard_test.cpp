// Where the libraries that keep other programs out of the app's processes are looked for, and the
// page's notice when one is missing.
#include "shell/gtk/web_process_guard.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_folder.h"

namespace kestrune::shell::gtk {
namespace {

namespace fs = std::filesystem;

// A copied program finds the library in the folder beside it first; the build's folder serves a
// program run where it was built; neither holding it (a folder of that name without the library,
// or the library in the program's own folder, which WebKit could not be given alone) finds none.
TEST(WebProcessGuard, IsFoundBesideTheProgramThenInTheBuild) {
  testing::TempFolder folder;
  const fs::path program = folder.path() / "copy";
  const fs::path build = folder.path() / "build" / "web-process-extensions";
  const auto place = [&](const fs::path& where) {
    fs::copy_file(KESTRUNE_TEST_WEB_GUARD, where / web_process_guard_library, fs::copy_options::overwrite_existing);
  };
  struct Case {
    const char* name;
    std::vector<fs::path> libraries;  // folders the library is put in
    std::optional<fs::path> program_folder;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"beside and built", {program / "web-process-extensions", build}, program, program / "web-process-extensions"},
      {"beside only", {program / "web-process-extensions"}, program, program / "web-process-extensions"},
      {"built only", {build}, program, build},
      {"program unknown", {program / "web-process-extensions", build}, std::nullopt, build},
      {"in the program's own folder", {program}, program, std::nullopt},
      {"nowhere", {}, program, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(program);
    fs::remove_all(build);
    fs::create_directories(program / "web-process-extensions");
    fs::create_directories(build);
    for (const auto& where : c.libraries) place(where);
    EXPECT_EQ(find_web_process_guard_folder(c.program_folder, build), c.found);
  }
  EXPECT_EQ(web_process_guard_places(program, build),
            (std::vector<fs::path>{program / "web-process-extensions", build}));
  EXPECT_EQ(web_process_guard_places(std::nullopt, build), std::vector<fs::path>{build});
}

// A file of the library's name is not enough: an empty one, or another library (the engine host's
// guard, which writes a mark of its own), is passed over for the build's real one, or leaves
// none found; the page then names the file that is not the library.
TEST(WebProcessGuard, OnlyTheGuardItselfCounts) {
  testing::TempFolder folder;
  const fs::path program = folder.path() / "copy";
  const fs::path beside = program / "web-process-extensions";
  const fs::path build = folder.path() / "build";
  fs::create_directories(beside);
  fs::create_directories(build);
  fs::copy_file(KESTRUNE_TEST_WEB_GUARD, build / web_process_guard_library);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> put;
  };
  const Case cases[] = {
      {"an empty file", [&](const fs::path& file) { folder.write(fs::relative(file, folder.path()).string(), ""); }},
      {"a text",
       [&](const fs::path& file) { folder.write(fs::relative(file, folder.path()).string(), "not a library\n"); }},
      {"the engine host's guard", [](const fs::path& file) { fs::copy_file(KESTRUNE_TEST_HOST_GUARD, file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(beside / web_process_guard_library);
    c.put(beside / web_process_guard_library);
    EXPECT_EQ(find_web_process_guard_folder(program, build), build);
    EXPECT_EQ(find_web_process_guard_folder(program, folder.path() / "nowhere"), std::nullopt);
  }
  fs::remove(beside / web_process_guard_library);
  fs::copy_file(KESTRUNE_TEST_WEB_GUARD, beside / web_process_guard_library);
  EXPECT_EQ(find_web_process_guard_folder(program, folder.path() / "nowhere"), beside);

  const MissingGuard broken{"kestrune_web_process_guard.so",
                            {"/opt/k/web-process-extensions/kestrune_web_process_guard.so",
                             "/build/web-process-extensions/kestrune_web_process_guard.so"},
                            "other programs you run can read the window's page",
                            {"/opt/k/web-process-extensions/kestrune_web_process_guard.so"}};
  EXPECT_EQ(missing_guards_notice({broken}),
            "Kestrune is running without a protection it should have. kestrune_web_process_guard.so was found "
            "neither at /opt/k/web-process-extensions/kestrune_web_process_guard.so nor at "
            "/build/web-process-extensions/kestrune_web_process_guard.so (the file at "
            "/opt/k/web-process-extensions/kestrune_web_process_guard.so is not that library), so other programs "
            "you run can read the window's page. Put the library in one of those places and start Kestrune again.");
}

TEST(WebProcessGuard, AMissingLibraryIsSaidInWords) {
  EXPECT_EQ(missing_guards_notice({}), std::nullopt);
  const MissingGuard page{"kestrune_web_process_guard.so",
                          {"/opt/k/web-process-extensions/kestrune_web_process_guard.so",
                           "/build/web-process-extensions/kestrune_web_process_guard.so"},
                          "other programs you run can read the window's page, and with it the keys you type into it"};
  const MissingGuard host{"kestrune_host_unreadable.so", {"/opt/k/kestrune_host_unreadable.so"},
                          "other programs you run can read the database host"};
  EXPECT_EQ(missing_guards_notice({page}),
            "Kestrune is running without a protection it should have. kestrune_web_process_guard.so was found "
            "neither at /opt/k/web-process-extensions/kestrune_web_process_guard.so nor at "
            "/build/web-process-extensions/kestrune_web_process_guard.so, so other programs you run can read the "
            "window's page, and with it the keys you type into it. Put the library in one of those places and "
            "start Kestrune again.");
  EXPECT_EQ(missing_guards_notice({page, host}),
            "Kestrune is running without a protection it should have. kestrune_web_process_guard.so was found "
            "neither at /opt/k/web-process-extensions/kestrune_web_process_guard.so nor at "
            "/build/web-process-extensions/kestrune_web_process_guard.so, so other programs you run can read the "
            "window's page, and with it the keys you type into it. kestrune_host_unreadable.so was not found at "
            "/opt/k/kestrune_host_unreadable.so, so other programs you run can read the database host. Put each "
            "library in one of its places and start Kestrune again.");
}

}  // namespace
}  // namespace kestrune::shell::gtk
