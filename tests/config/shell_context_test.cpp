/*
 * Checks two records that are both called ShellContext but live in different namespaces.
 * build_shell_context fills the config one from the embedded asset table, and generate_context
 * returns the one the shell is started with. The first test looks mainly at the parts as they are
 * stored; the second also puts the finished objects to work by fetching a page with its content
 * security policy and having a command refused.
 */
#include <gtest/gtest.h>

#include "config/shell_context.h"
#include "config/window_icon.h"

namespace kestrune::config {
namespace {

TEST(ShellContext, RecordFromTheBuiltInParts) {
  ShellContext context = build_shell_context(embedded_asset_table());
  ASSERT_TRUE(context.window_icon);
  EXPECT_EQ(context.window_icon->width, 32u);
  EXPECT_EQ(context.window_icon->height, 32u);
  // 32 by 32 pixels of four bytes each make 4096; the fourth byte of a pixel is its alpha.
  ASSERT_EQ(context.window_icon->rgba.size(), 4096u);
  EXPECT_EQ(context.window_icon->rgba[3], 0) << "the first pixel is fully transparent";
  // Row 16, column 16 is pixel 528, whose alpha is byte 528 * 4 + 3 = 2115.
  EXPECT_EQ(context.window_icon->rgba[(16 * 32 + 16) * 4 + 3], 255) << "opaque inside";
  // Because the record points at the same bytes, they have to outlive it.
  EXPECT_EQ(context.window_icon->rgba.data(), window_icon_rgba().data()) << "borrowed, not copied";
  EXPECT_FALSE(context.app_icon);
  EXPECT_FALSE(context.global_api_scripts);
  EXPECT_EQ(context.pattern, LoadPattern::Local);
  EXPECT_EQ(context.package.version.to_string(), "1.0.8");
  ASSERT_TRUE(context.authority);
  // One manifest for each of the 18 service keys in the catalogue.
  EXPECT_EQ(context.authority->manifests().size(), 18u);
  EXPECT_FALSE(context.config.app.tray_icon);
  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->lookup_asset("/index.html"));
}

TEST(ShellContext, WhatTheShellIsStartedWith) {
  shell::ShellContext context = generate_context();
  EXPECT_EQ(context.product_name, "Kestrune");
  EXPECT_EQ(context.identifier, "com.trellion.kestrune");
  EXPECT_EQ(context.version, "1.0.8");
  ASSERT_EQ(context.windows.size(), 1u);
  const shell::WindowSettings& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Kestrune");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1400);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 375);
  EXPECT_EQ(main.min_height, 500);
  ASSERT_TRUE(context.window_icon);
  EXPECT_EQ(context.window_icon->rgba.size(), 4096u);

  ASSERT_TRUE(context.assets);
  auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->content_security_policy);
  // Only the start of the script hash is compared, so changing a script on the page does not break
  // this test.
  EXPECT_NE(page->content_security_policy->find("script-src 'self' 'sha256-"), std::string::npos);
  EXPECT_FALSE(context.assets->get("/missing"));

  ASSERT_TRUE(context.authority);
  // The grant table has no key for closing a window, so even the local "main" window is refused,
  // and refuse returns the reason as text.
  EXPECT_EQ(context.authority->refuse("plugin:window|close", "main", "kestrune://localhost/"),
            "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(context.plugin_settings["deep-link"]["desktop"]["schemes"][0], "kestruneapp");
  EXPECT_EQ(context.plugin_settings["updater"]["endpoints"].size(), 2u);
}

}  // namespace
}  // namespace kestrune::config
