/*
 * Checks the os and process plugins through a headless shell, and how the shell answers a granted
 * command that has no plugin. Commands pass the authority first and the plugin second, so the same
 * command is tried with and without the authority to see both layers. Process commands leave their
 * mark on the shell as an exit code, so those tests use a new shell wherever an earlier code would
 * get in the way.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin_shell.h"
#include "shell/plugins/os_plugin.h"
#include "shell/plugins/process_plugin.h"

namespace kestrune::shell::plugins {
namespace {

using json = nlohmann::json;
using testing::error_of;
using testing::value_of;

// LC_ALL is set before the shell is built because it overrides the other locale variables, which
// makes the locale answer independent of the machine. It stays set for the rest of the process.
TEST(OsPlugin, AnswersTheMachinesFacts) {
  ::setenv("LC_ALL", "de_CH.UTF-8", 1);
  auto app = testing::plugin_shell({make_os_plugin()});
  EXPECT_EQ(value_of(app->invoke("plugin:os|platform")), "linux");
  EXPECT_EQ(value_of(app->invoke("plugin:os|os_type")), "linux");
  EXPECT_EQ(value_of(app->invoke("plugin:os|family")), "unix");
  EXPECT_EQ(value_of(app->invoke("plugin:os|exe_extension")), "");
  EXPECT_EQ(value_of(app->invoke("plugin:os|locale")), "de-CH");
  // Architecture and version depend on the machine that runs the test, so they are only checked
  // for being present.
  std::string arch = value_of(app->invoke("plugin:os|arch"));
  EXPECT_FALSE(arch.empty());
  EXPECT_FALSE(value_of(app->invoke("plugin:os|version")).get<std::string>().empty());
  // hostname exists in the plugin, as the call without the authority shows below; here it is the
  // missing grant that stops it.
  EXPECT_EQ(error_of(app->invoke("plugin:os|hostname")), "Command plugin:os|hostname not allowed by ACL");

  auto unrestricted = testing::plugin_shell({make_os_plugin()}, /*with_authority=*/false);
  EXPECT_TRUE(value_of(unrestricted->invoke("plugin:os|hostname")).is_string());
  // With no authority in the way an unknown command gets as far as the plugin, and the error names
  // it without the "plugin:os|" prefix.
  EXPECT_EQ(error_of(unrestricted->invoke("plugin:os|uptime")), "Command uptime not found");
}

TEST(OsPlugin, LocaleAndArchNames) {
  // The underscore becomes a hyphen, and the part from "." or "@" on is cut off.
  EXPECT_EQ(bcp47_locale("en_US.UTF-8"), "en-US");
  EXPECT_EQ(bcp47_locale("sr_RS@latin"), "sr-RS");
  EXPECT_EQ(bcp47_locale("fr"), "fr");
  // C and POSIX name no language, so the result is empty, also when a codeset follows.
  EXPECT_FALSE(bcp47_locale("C"));
  EXPECT_FALSE(bcp47_locale("POSIX"));
  EXPECT_FALSE(bcp47_locale("C.UTF-8"));
  EXPECT_EQ(normalized_arch("amd64"), "x86_64");
  EXPECT_EQ(normalized_arch("arm64"), "aarch64");
  EXPECT_EQ(normalized_arch("i686"), "x86");
  EXPECT_EQ(normalized_arch("armv7l"), "arm");
  // Names without a mapping pass through unchanged.
  EXPECT_EQ(normalized_arch("riscv64"), "riscv64");
}

TEST(ProcessPlugin, ExitAndRestartThroughTheApplication) {
  auto app = testing::plugin_shell({make_process_plugin()});
  // The command still gets its reply, null, and the code is then read from the shell.
  EXPECT_EQ(value_of(app->invoke("plugin:process|exit", json{{"code", 3}})), nullptr);
  EXPECT_EQ(app->exit_code(), 3);

  auto restarted = testing::plugin_shell({make_process_plugin()});
  EXPECT_EQ(value_of(restarted->invoke("plugin:process|restart")), nullptr);
  EXPECT_EQ(restarted->exit_code(), 0) << "the headless shell ends where a window shell restarts";

  auto bad = testing::plugin_shell({make_process_plugin()});
  EXPECT_EQ(error_of(bad->invoke("plugin:process|exit", json{{"code", "three"}})),
            "invalid args for command exit: code must be an integer");
  // 1 << 40 is an integer, so it passes the type check and fails on range. Cut down to 32 bits it
  // would become 0 and look like a normal exit.
  EXPECT_EQ(error_of(bad->invoke("plugin:process|exit", json{{"code", 1LL << 40}})),
            "invalid args for command exit: code must be a 32-bit integer");
  // Refused calls must leave no exit code behind, which is also why the same shell can serve the
  // next call.
  EXPECT_FALSE(bad->exit_code());
  // Without arguments the code defaults to 0.
  EXPECT_EQ(value_of(bad->invoke("plugin:process|exit")), nullptr);
  EXPECT_EQ(bad->exit_code(), 0);
}

}  // namespace
}  // namespace kestrune::shell::plugins

namespace kestrune::shell::plugins {
namespace {

// Granted to the page, but no plugin of that name is registered here.
TEST(PluginRouting, AGrantedCommandWithoutItsServiceIsNotFound) {
  // Only the os plugin is registered, so the granted visionml command passes the authority and
  // then finds no handler. Grants are matched by case: removebg is refused before any plugin is
  // looked up.
  auto app = testing::plugin_shell({make_os_plugin()});
  EXPECT_EQ(testing::error_of(app->invoke("plugin:visionml|removeBg")), "Command removeBg not found");
  EXPECT_EQ(testing::error_of(app->invoke("plugin:visionml|removebg")),
            "Command plugin:visionml|removebg not allowed by ACL");
}

}  // namespace
}  // namespace kestrune::shell::plugins
