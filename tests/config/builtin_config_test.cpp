#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "config/asset_pack/policy_hash.h"
#include "config/builtin_config.h"

namespace kestrune::config {
namespace {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

std::string base64_decode(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

TEST(BuiltinConfig, IdentityAndTheOneMainWindow) {
  BuiltinConfig config = build_builtin_config();
  EXPECT_EQ(config.product_name, "Kestrune");
  EXPECT_EQ(config.version, "1.0.8");
  EXPECT_EQ(config.identifier, "com.trellion.kestrune");
  EXPECT_FALSE(config.schema);
  EXPECT_FALSE(config.main_binary_name);

  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowSettings* main = config.app.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(config.app.window("Main"), nullptr);
  EXPECT_EQ(config.app.window("settings"), nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Kestrune");
  EXPECT_EQ(main->width, 1400);
  EXPECT_EQ(main->height, 900);
  EXPECT_EQ(main->min_width, 375);
  EXPECT_EQ(main->min_height, 500);
  EXPECT_FALSE(main->max_width);
  EXPECT_FALSE(main->max_height);
  EXPECT_FALSE(config.app.tray_icon);
  EXPECT_FALSE(config.app.with_global_api);
}

TEST(BuiltinConfig, MainWindowDiffersFromAnEmptyEntryOnlyInTitleAndSizes) {
  WindowSettings main = build_builtin_config().app.windows.front();
  WindowSettings empty;
  EXPECT_EQ(empty.label, "main");
  EXPECT_EQ(empty.url, "index.html");
  EXPECT_EQ(empty.width, 800);
  EXPECT_EQ(empty.height, 600);
  EXPECT_FALSE(empty.min_width);
  // Put the three differences back: everything else must already be equal.
  main.title = empty.title;
  main.width = empty.width;
  main.height = empty.height;
  main.min_width.reset();
  main.min_height.reset();
  EXPECT_EQ(main.create, empty.create);
  EXPECT_EQ(main.drag_drop_enabled, empty.drag_drop_enabled);
  EXPECT_EQ(main.focus, empty.focus);
  EXPECT_EQ(main.decorations, empty.decorations);
  EXPECT_EQ(main.shadow, empty.shadow);
  EXPECT_EQ(main.allow_link_preview, empty.allow_link_preview);
  EXPECT_EQ(main.resizable, empty.resizable);
  EXPECT_EQ(main.theme, empty.theme);
  EXPECT_EQ(main.scroll_bar_style, empty.scroll_bar_style);
  EXPECT_EQ(main.devtools, empty.devtools);
  EXPECT_EQ(main.title, empty.title);
}

TEST(BuiltinConfig, ContentSecurityPolicy) {
  BuiltinConfig config = build_builtin_config();
  ASSERT_TRUE(config.app.security.csp);
  EXPECT_FALSE(config.app.security.dev_csp) << "one policy in every mode";
  const std::string& policy = std::get<std::string>(*config.app.security.csp);
  EXPECT_FALSE(policy.ends_with(";"));

  auto directives = split(policy, "; ");
  ASSERT_EQ(directives.size(), 6u);
  EXPECT_EQ(directives[0], "default-src 'self'");
  EXPECT_EQ(directives[1], "img-src 'self' data: blob:");
  EXPECT_EQ(directives[2], "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(directives[4], "media-src 'self' data: blob:");
  EXPECT_EQ(directives[5], "font-src 'self' data:");
  EXPECT_EQ(policy.find("script-src"), std::string::npos);

  auto connect = split(directives[3], " ");
  ASSERT_EQ(connect.front(), "connect-src");
  connect.erase(connect.begin());
  ASSERT_EQ(connect.size(), 20u);
  EXPECT_EQ(connect[0], "ipc:");
  EXPECT_TRUE(connect[1].starts_with("http://"));
  EXPECT_EQ(std::ranges::count(connect, "'self'"), 0);
  EXPECT_TRUE(connect[17].starts_with("https://*."));
  EXPECT_TRUE(connect[18].starts_with("wss://"));
  EXPECT_TRUE(connect[19].starts_with("wss://*."));
  EXPECT_EQ(connect[3], "wss://" + connect[2].substr(8)) << "xAI over wss on the same host";
  for (std::size_t i = 2; i < 18; ++i) {
    if (i == 3) continue;
    EXPECT_TRUE(connect[i].starts_with("https://")) << connect[i];
  }
}

TEST(BuiltinConfig, BuildSection) {
  BuildSettings build = build_builtin_config().build;
  ASSERT_TRUE(build.dev_url);
  EXPECT_EQ(build.dev_url->scheme, "http");
  EXPECT_EQ(build.dev_url->host, "localhost");
  EXPECT_EQ(build.dev_url->port, 1422);
  EXPECT_EQ(build.dev_url->path, "/");
  ASSERT_TRUE(build.frontend_dist);
  EXPECT_EQ(std::get<std::string>(*build.frontend_dist), "../dist");
  EXPECT_FALSE(build.remove_unused_commands);
  EXPECT_TRUE(build.additional_watch_folders.empty());
}

TEST(BundleSettings, IconsAndPlatforms) {
  BundleSettings bundle = build_bundle_settings();
  EXPECT_TRUE(bundle.active);
  ASSERT_EQ(bundle.icons.size(), 5u);
  EXPECT_EQ(bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
  EXPECT_EQ(bundle.ios.minimum_system_version, "14.0");
  EXPECT_EQ(bundle.android.min_sdk_version, 24u);
  EXPECT_EQ(bundle.linux.rpm.release, "1");
  EXPECT_EQ(bundle.linux.rpm.epoch, 0u);
  EXPECT_EQ(bundle.macos.dmg.window_size, std::make_pair(660u, 400u));
  EXPECT_TRUE(bundle.windows.allow_downgrades);
}

TEST(PluginSettings, DeepLinkAndUpdater) {
  PluginSettings settings = build_plugin_settings();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_FALSE(settings.contains("store"));

  const auto& deep_link = settings.at("deep-link");
  ASSERT_TRUE(deep_link["desktop"].is_object());
  EXPECT_EQ(deep_link["desktop"]["schemes"], nlohmann::json::array({"kestruneapp"}));
  ASSERT_TRUE(deep_link["mobile"].is_array());
  ASSERT_EQ(deep_link["mobile"].size(), 1u);
  EXPECT_EQ(deep_link["mobile"][0].size(), 2u);
  EXPECT_EQ(deep_link["mobile"][0]["pathPrefix"], nlohmann::json::array({"/"}));

  const auto& updater = settings.at("updater");
  ASSERT_EQ(updater["endpoints"].size(), 2u);
  std::string first = updater["endpoints"][0], second = updater["endpoints"][1];
  EXPECT_TRUE(first.starts_with("https://"));
  EXPECT_TRUE(first.ends_with("/releases/latest/download/latest.json"));
  EXPECT_TRUE(second.starts_with("https://"));
  EXPECT_TRUE(second.ends_with("/update/latest.json"));
  EXPECT_EQ(updater["windows"], nlohmann::json({{"installMode", "passive"}}));
  EXPECT_FALSE(updater.contains("dangerousInsecureTransportProtocol"));

  // The key: Base64 of a minisign public-key file, two lines, the key line 42 bytes.
  std::string pubkey = updater["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  auto lines = split(base64_decode(pubkey), "\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].empty()) << "each line ends with a line feed";
  EXPECT_TRUE(lines[0].starts_with("untrusted comment: minisign public key "));
  EXPECT_EQ(lines[1].size(), 56u);
  std::string key = base64_decode(lines[1]);
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment names the key id, which the key line carries little-endian.
  std::ostringstream id;
  for (int i = 9; i >= 2; --i) {
    id << std::uppercase << std::hex << (static_cast<unsigned char>(key[i]) >> 4)
       << (static_cast<unsigned char>(key[i]) & 15);
  }
  EXPECT_TRUE(lines[0].ends_with(id.str()));
}

TEST(PackageIdentity, NameVersionAndTexts) {
  PackageIdentity package = build_package_identity();
  EXPECT_EQ(package.name, "Kestrune");
  EXPECT_EQ(package.version.to_string(), "1.0.8");
  EXPECT_EQ(package.description, "Kestrune — AI Desktop App powered by xAI");
  EXPECT_EQ(package.module_name, "kestrune");
  EXPECT_FALSE(package.authors.empty());
}

TEST(Url, ParsesAbsoluteAddresses) {
  auto url = parse_url("HTTPS://Example.COM:8443/a/b?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_EQ(parse_url("mailto:someone@example.com")->path, "someone@example.com");
  for (const char* bad : {"", "/index.html", "http://:80/", "http://host:99999/",
                          "http://user@host/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrune::config
