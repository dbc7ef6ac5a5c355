/*
 * Checks which links the opener plugin hands to the desktop, how it shows a file in its folder,
 * and how paths become file URIs. A fake launcher is shared between the test and the plugin, so no
 * program starts and the test can read the argument lists. Calls go through the headless shell, so
 * a refusal can come from the command authority or from the plugin, and the error text tells
 * which.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fake_launcher.h"
#include "plugin_shell.h"
#include "shell/plugins/opener_plugin.h"

namespace kestrune::shell::plugins {
namespace {

using json = nlohmann::json;
using testing::error_of;
using testing::value_of;
using Argv = std::vector<std::string>;

TEST(OpenerPlugin, OpensOnlyLinksInItsScope) {
  auto launcher = std::make_shared<testing::FakeLauncher>();
  auto app = testing::plugin_shell({make_opener_plugin(launcher)});
  struct Case {
    json args;
    const char* refusal;  // null: opened with xdg-open
  };
  for (const auto& c : {
           Case{{{"url", "https://kestrune.trellion.ai/docs"}}, nullptr},
           Case{{{"url", "http://localhost:3000/"}}, nullptr},
           Case{{{"url", "mailto:help@example.com"}}, nullptr},
           Case{{{"url", "tel:+4930123456"}}, nullptr},
           Case{{{"url", "file:///etc/shadow"}}, "Not allowed to open url file:///etc/shadow"},
           Case{{{"url", "HTTPS://example.com"}}, "Not allowed to open url HTTPS://example.com"},
           Case{{{"url", "ftp://example.com/x"}}, "Not allowed to open url ftp://example.com/x"},
           Case{{{"url", "--help"}}, "Not allowed to open url --help"},
           Case{{{"url", "https://example.com"}, {"with", "firefox"}},
                "Not allowed to open url https://example.com with firefox"},
       }) {
    // The launcher lives across all cases and its list only grows, so each case compares with the
    // count before its own call.
    std::size_t before = launcher->started().size();
    Reply reply = app->invoke("plugin:opener|open_url", c.args);
    if (c.refusal) {
      EXPECT_EQ(error_of(reply), c.refusal);
      EXPECT_EQ(launcher->started().size(), before) << "nothing started";
    } else {
      EXPECT_EQ(value_of(reply), nullptr);
      ASSERT_EQ(launcher->started().size(), before + 1);
      // The link is one element of the argument list, exactly as it was given.
      EXPECT_EQ(launcher->started().back(), (Argv{"xdg-open", c.args["url"]}));
    }
  }
  EXPECT_EQ(error_of(app->invoke("plugin:opener|open_url", json::object())),
            "invalid args for command open_url: missing required key url");
  // The page is not granted open_path, so the authority answers here. The plugin's own refusal
  // reads "Not allowed to open path", as the next test shows.
  EXPECT_EQ(error_of(app->invoke("plugin:opener|open_path", json{{"path", "/tmp"}})),
            "Command plugin:opener|open_path not allowed by ACL");
}

// Without the authority each command reaches the plugin, but there is no scope to allow a link
// either. The plugin then refuses, even for an https link.
TEST(OpenerPlugin, WithoutTheAuthorityNothingOpens) {
  auto launcher = std::make_shared<testing::FakeLauncher>();
  auto app = testing::plugin_shell({make_opener_plugin(launcher)}, /*with_authority=*/false);
  EXPECT_EQ(error_of(app->invoke("plugin:opener|open_url", json{{"url", "https://example.com"}})),
            "Not allowed to open url https://example.com");
  EXPECT_EQ(error_of(app->invoke("plugin:opener|open_path", json{{"path", "/tmp"}})),
            "Not allowed to open path /tmp");
  EXPECT_TRUE(launcher->started().empty());
}

TEST(OpenerPlugin, RevealsItemsInTheFileManager) {
  testing::TempDir dir;
  // The space and comma are deliberate: dbus-send splits an array argument at commas, so a raw one
  // would turn a single URI into two.
  std::filesystem::path file = dir.path() / "report, final.txt";
  std::ofstream(file) << "x";
  auto launcher = std::make_shared<testing::FakeLauncher>();
  auto app = testing::plugin_shell({make_opener_plugin(launcher)});

  EXPECT_EQ(value_of(app->invoke("plugin:opener|reveal_item_in_dir", json{{"path", file.string()}})), nullptr);
  ASSERT_EQ(launcher->ran().size(), 1u);
  EXPECT_EQ(launcher->ran()[0][0], "dbus-send");
  // Index 7 is the place of the URI in the dbus-send call; adding or removing an option before it
  // shifts this number.
  EXPECT_EQ(launcher->ran()[0][7], "array:string:" + file_uri(file.string()));
  // run_status is still 0 here, so the D-Bus call counts as a success and the fallback must stay
  // unused.
  EXPECT_TRUE(launcher->started().empty());

  launcher->run_status = 1;  // no file manager service: open the folder instead
  EXPECT_EQ(value_of(app->invoke("plugin:opener|reveal_item_in_dir", json{{"path", file.string()}})), nullptr);
  ASSERT_EQ(launcher->started().size(), 1u);
  // The fallback opens the parent folder, not the file, which xdg-open would start in its own
  // application.
  EXPECT_EQ(launcher->started()[0], (Argv{"xdg-open", dir.path().string()}));

  // The path must be absolute and must exist.
  for (const char* bad : {"relative/path", "/no/such/file/anywhere"}) {
    EXPECT_TRUE(error_of(app->invoke("plugin:opener|reveal_item_in_dir", json{{"path", bad}}))
                    .starts_with("cannot reveal"));
  }
}

TEST(OpenerPlugin, FileUris) {
  // Slashes stay as separators, while the space becomes %20 and the comma %2C.
  EXPECT_EQ(file_uri("/home/ana/a b,c.txt"), "file:///home/ana/a%20b%2Cc.txt");
  // Escapes work on UTF-8 bytes, not characters: ü is the two bytes C3 BC.
  EXPECT_EQ(file_uri("/tmp/ü"), "file:///tmp/%C3%BC");
  EXPECT_EQ(file_uri("/x/y-z_1.~"), "file:///x/y-z_1.~");
}

}  // namespace
}  // namespace kestrune::shell::plugins
