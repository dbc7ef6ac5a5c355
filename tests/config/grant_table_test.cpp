/*
 * Checks the table returned by build_grant_table from three sides: its sizes and the shape of its
 * entries, samples of keys that must and must not be there, and equality of its key set with what
 * resolve_permission expands from the manifest catalogue. Entries are counted apart from keys
 * because one command may hold several grants; the comparison with the catalogue looks at keys
 * alone. Each test builds its own table, so no state is shared.
 */
#include <gtest/gtest.h>

#include "config/grant_table.h"
#include "config/manifests.h"

namespace kestrune::config {
namespace {

TEST(GrantTable, KeysAndEntries) {
  GrantTable table = build_grant_table();
  std::size_t entries = 0;
  for (const auto& [key, list] : table.allowed_commands) {
    ASSERT_FALSE(list.empty()) << key;
    entries += list.size();
    for (const CommandGrant& grant : list) {
      EXPECT_EQ(grant.context.kind, ExecutionContext::Kind::Local) << key;
      // ASSERT rather than EXPECT, because front() on the next line needs an element.
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows.front().text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id);
    }
  }
  // 131 entries under 123 keys leave eight extra grants. The keys checked below account for six of
  // them: two each for emit and listen, one each for unlisten and save.
  EXPECT_EQ(table.allowed_commands.size(), 123u);
  EXPECT_EQ(entries, 131u);
  // The map iterates in key order, so these two lines pin its smallest and largest key.
  EXPECT_EQ(table.allowed_commands.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(table.allowed_commands.rbegin()->first, "plugin:window|title");
  EXPECT_EQ(table.allowed_commands.at("plugin:event|emit").size(), 3u);
  EXPECT_EQ(table.allowed_commands.at("plugin:event|listen").size(), 3u);
  EXPECT_EQ(table.allowed_commands.at("plugin:event|unlisten").size(), 2u);
  EXPECT_EQ(table.allowed_commands.at("plugin:dialog|save").size(), 2u);
  EXPECT_EQ(table.allowed_commands.at("plugin:app|name").size(), 1u);
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_FALSE(table.application_commands_included);

  ASSERT_EQ(table.global_scopes.size(), 1u);
  // The scope values are held for the whole plugin under its bare name; no command has a scope of
  // its own and no grant carries a scope id.
  const ScopeValues& opener = table.global_scopes.at("opener");
  EXPECT_EQ(opener.allowed.size(), 4u);
  EXPECT_TRUE(opener.denied.empty());
}

TEST(GrantTable, KeysPresentAndAbsent) {
  GrantTable table = build_grant_table();
  for (const char* present : {"plugin:os|version", "plugin:opener|open_url",
                              "plugin:visionml|removeBg", "plugin:window|title",
                              "plugin:window|internal_toggle_maximize", "plugin:app|shell_version",
                              "plugin:updater|download_and_install", "plugin:process|restart"}) {
    EXPECT_TRUE(table.allowed_commands.contains(present)) << present;
  }
  // Some of these are near misses of granted keys: "removebg" differs only in case, and
  // "plugin:core:window|title" keeps a "core:" that the stored keys do not have.
  for (const char* absent : {"plugin:window|close", "plugin:webview|create_webview",
                             "plugin:os|hostname", "plugin:opener|open_path",
                             "plugin:visionml|removebg", "plugin:core:window|title",
                             "plugin:deep-link|get_current", "plugin:deep-link|register",
                             "plugin:app|app_hide", "plugin:window|set_title"}) {
    EXPECT_FALSE(table.allowed_commands.contains(absent)) << absent;
  }
}

// The table is written out by hand; it must be exactly what the granted permissions of the
// catalogue expand to: the default group of "core", six plugin default groups and one rule.
TEST(GrantTable, IsTheExpansionOfTheGrantedPermissions) {
  ManifestMap manifests = build_manifest_map();
  std::set<std::string> expanded;
  for (const char* permission :
       {"core:default", "dialog:default", "opener:default", "os:default", "process:default",
        "store:default", "updater:default", "visionml:allow-removeBg"}) {
    auto resolved = resolve_permission(manifests, permission);
    ASSERT_TRUE(resolved) << permission;
    EXPECT_TRUE(resolved->denied.empty());
    expanded.insert(resolved->allowed.begin(), resolved->allowed.end());
  }
  std::set<std::string> table_keys;
  // Naming a data member of the returned table keeps the whole temporary alive until the loop
  // ends. A reference returned by a member function would not do that before C++23.
  for (const auto& [key, list] : build_grant_table().allowed_commands) table_keys.insert(key);
  EXPECT_EQ(table_keys, expanded);
}

}  // namespace
}  // namespace kestrune::config
