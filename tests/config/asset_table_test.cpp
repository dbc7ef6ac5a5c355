#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <set>

#include "config/asset_pack/inline_scripts.h"
#include "config/asset_pack/policy_hash.h"
#include "config/asset_table.h"
#include "config/builtin_config.h"
#include "config/page_assets.h"

namespace kestrune::config {
namespace {

using asset_pack::inline_scripts;
using asset_pack::sha256_policy_source;

const EmbeddedAssetTable& table() { return embedded_asset_table(); }

std::string find_path(std::string_view prefix, std::string_view suffix) {
  for (const auto& entry : table().list_assets()) {
    if (entry.path.starts_with(prefix) && entry.path.ends_with(suffix)) return std::string(entry.path);
  }
  ADD_FAILURE() << "no entry " << prefix << "*" << suffix;
  return {};
}

TEST(EmbeddedAssetTable, EntriesKeepTheTablesForm) {
  std::set<std::string_view> paths;
  std::size_t scripts = 0, fonts = 0;
  for (const auto& entry : table().list_assets()) {
    EXPECT_TRUE(paths.insert(entry.path).second) << "listed once: " << entry.path;
    EXPECT_FALSE(entry.stored.empty());
    if (entry.path.ends_with(".js")) ++scripts;
    if (entry.path.ends_with(".woff2")) ++fonts;
    if (entry.path.starts_with("/assets/")) {
      std::string_view name = entry.path.substr(entry.path.rfind('/') + 1);
      std::string_view stem = name.substr(0, name.find('.'));
      ASSERT_GE(stem.size(), 10u) << name;
      EXPECT_EQ(stem[stem.size() - 9], '-') << name << ": name-<8-character tag>";
    }
  }
  EXPECT_TRUE(paths.contains("/index.html"));
  EXPECT_TRUE(paths.contains("/pcm-processor-worklet.js"));
  EXPECT_EQ(fonts, 7u) << "the Inter variable-weight subsets";
  EXPECT_GE(scripts, 3u) << "main module, update flow, worklet";
  EXPECT_TRUE(std::ranges::is_sorted(paths));
}

TEST(EmbeddedAssetTable, Lookups) {
  auto page = table().lookup_asset("/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page->find("kestrune-theme"), std::string::npos);
  EXPECT_NE(page->find("id=\"theme-color-meta\""), std::string::npos);

  for (const char* missing : {"index.html", "/INDEX.HTML", "/Index.html", "/assets/", "",
                              "/", "/index.html ", "/index.html/", "//index.html",
                              "/assets/../index.html"}) {
    EXPECT_FALSE(table().lookup_asset(missing)) << '"' << missing << '"';
  }

  // A font decodes to the font itself, even where Brotli made it longer.
  std::string font_path = find_path("/assets/inter-latin-wght-normal-", ".woff2");
  auto font = table().lookup_asset(font_path);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->starts_with("wOF2"));
  for (const auto& entry : table().list_assets()) {
    auto decoded = table().lookup_asset(entry.path);
    ASSERT_TRUE(decoded) << entry.path;
    EXPECT_EQ(decoded->size(), entry.decoded_size) << entry.path;
  }

  auto worklet = table().lookup_asset("/pcm-processor-worklet.js");
  ASSERT_TRUE(worklet);
  EXPECT_NE(worklet->find("registerProcessor('pcm-processor'"), std::string::npos);
}

TEST(EmbeddedAssetTable, ScriptHashes) {
  std::vector<std::string> expected_globals;
  for (const auto& entry : table().list_assets()) {
    if (!entry.path.ends_with(".js")) continue;
    expected_globals.push_back(sha256_policy_source(*table().lookup_asset(entry.path)));
  }
  auto page = *table().lookup_asset("/index.html");
  auto scripts = inline_scripts(page);
  ASSERT_EQ(scripts.size(), 1u) << "the early theme script";
  std::string page_hash = sha256_policy_source(scripts.front());

  auto texts = [](const std::vector<PolicyHash>& hashes) {
    std::vector<std::string> out;
    for (const auto& hash : hashes) {
      EXPECT_EQ(hash.kind, PolicyHash::Kind::Script);
      EXPECT_EQ(hash.text.size(), 53u);
      out.emplace_back(hash.text);
    }
    return out;
  };
  auto with_page = expected_globals;
  with_page.push_back(page_hash);
  EXPECT_EQ(texts(table().script_hashes_for("/index.html")), with_page);
  std::string main_module = find_path("/assets/index-", ".js");
  for (const std::string& other : {main_module, std::string("/nothing.html"), std::string("index.html")}) {
    EXPECT_EQ(texts(table().script_hashes_for(other)), expected_globals) << other;
  }
}

TEST(EmbeddedAssetTable, DamagedStreamsYieldNothing) {
  const std::string text = "console.log('kestrune');\n";
  std::string stored(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = stored.size();
  ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(stored.data())));
  stored.resize(size);
  std::string truncated = stored.substr(0, stored.size() - 2);
  std::string trailing = stored + "xx";
  std::string garbage = "definitely not brotli";
  auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const AssetEntry entries[] = {
      {"/bad.js", bytes(garbage), 10},
      {"/good.js", bytes(stored), 1},  // a low hint: the buffer has to grow
      {"/trailing.js", bytes(trailing), text.size()},
      {"/truncated.js", bytes(truncated), text.size()},
  };
  EmbeddedAssetTable small(entries, {}, {});
  EXPECT_EQ(small.lookup_asset("/good.js"), text);
  EXPECT_FALSE(small.lookup_asset("/bad.js"));
  EXPECT_FALSE(small.lookup_asset("/truncated.js"));
  EXPECT_FALSE(small.lookup_asset("/trailing.js"));
  EXPECT_TRUE(small.script_hashes_for("/good.js").empty());
}

TEST(PageAssets, ServesWithTypeAndPolicy) {
  auto shared = std::shared_ptr<const EmbeddedAssetTable>(&table(), [](auto*) {});
  PageAssets assets(shared, kContentSecurityPolicy);

  auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  ASSERT_TRUE(page->content_security_policy);
  const std::string& policy = *page->content_security_policy;
  EXPECT_TRUE(policy.starts_with(kContentSecurityPolicy));
  auto script_src = policy.substr(policy.find("; script-src ") + 2);
  EXPECT_TRUE(script_src.starts_with("script-src 'self' 'sha256-"));
  for (const auto& hash : table().script_hashes_for("/index.html")) {
    EXPECT_NE(script_src.find(hash.text), std::string::npos);
  }
  EXPECT_EQ(assets.get("/")->bytes, page->bytes);

  auto script = assets.get(find_path("/assets/index-", ".js"));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime_type, "text/javascript");
  EXPECT_FALSE(script->content_security_policy);
  EXPECT_EQ(assets.get(find_path("/assets/index-", ".css"))->mime_type, "text/css");
  EXPECT_EQ(assets.get(find_path("/assets/inter-greek-", ".woff2"))->mime_type, "font/woff2");
  EXPECT_FALSE(assets.get("/agent"));
  EXPECT_FALSE(assets.get("index.html"));
}

TEST(PageAssets, PolicyFolding) {
  std::vector<PolicyHash> hashes = {{PolicyHash::Kind::Script, "'sha256-a'"},
                                    {PolicyHash::Kind::Script, "'sha256-b'"}};
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'; img-src data:", hashes),
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-a' 'sha256-b'");
  EXPECT_EQ(policy_with_script_hashes("script-src 'self' 'sha256-a'; font-src data:", hashes),
            "script-src 'self' 'sha256-a' 'sha256-b'; font-src data:");
  EXPECT_EQ(policy_with_script_hashes("img-src data:", {}), "img-src data:; script-src");
  EXPECT_EQ(mime_type_for("/assets/x.weird"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("/assets.d/noext"), "application/octet-stream");
}

TEST(InlineScripts, FindsOnlyScriptsWithoutSource) {
  std::string html =
      "<head><script>one</script>"
      "<script type=\"module\" crossorigin src=\"/assets/index-abcdefgh.js\"></script>"
      "<SCRIPT data-x='a>b'>\n  two\n</SCRIPT>"
      "<scripts>not</scripts><script src=x>three</script></head>";
  auto scripts = inline_scripts(html);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "one");
  EXPECT_EQ(scripts[1], "\n  two\n");
  EXPECT_TRUE(inline_scripts("<script>never closed").empty());
  EXPECT_EQ(sha256_policy_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace kestrune::config
