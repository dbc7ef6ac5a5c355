// Start-up hands the installed extensions to the tool guard: a tool its manifest marks as only
// reading runs unasked, every other extension tool asks.
#include "app/extension_links.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/tool_table.h"
#include "commands/permissions/tool_guards.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::app {
namespace {

using commands::permissions::Allow;
using commands::permissions::Ask;
using commands::permissions::classify_tool_call;

TEST(ExtensionLinks, TheGuardReadsTheInstalledPermissions) {
  install_tool_table();  // the extension tools' entry, as at start-up
  testing::TempFolder home;
  testing::ScopedEnv env;
  env.set("HOME", home.str());
  const auto tool = [](std::string name, std::string permission) {
    return nlohmann::json{{"name", name}, {"description", ""}, {"toolType", "http"}, {"permission", permission}};
  };
  home.write(".kestrune/extensions/t/manifest.json",
             nlohmann::json{{"id", "t"}, {"name", "T"}, {"description", ""}, {"version", "1"}, {"icon", "i"},
                            {"accent", "#000"}, {"panels", nlohmann::json::array()},
                            {"tools", {tool("ext_t_read", "whitelist"), tool("ext_t_send", "graylist")}}}
                 .dump());
  connect_user_extensions();
  EXPECT_EQ(classify_tool_call("ext_t_read", "{}", false), commands::permissions::ToolCallVerdict(Allow{}));
  EXPECT_EQ(classify_tool_call("ext_t_send", "{}", false), commands::permissions::ToolCallVerdict(Ask{}));
  EXPECT_EQ(classify_tool_call("ext_t_other", "{}", false), commands::permissions::ToolCallVerdict(Ask{}));
  commands::permissions::set_extension_permission_lookup(nullptr);
}

}  // namespace
}  // namespace kestrune::app
