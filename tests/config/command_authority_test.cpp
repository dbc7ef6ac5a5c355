#include <gtest/gtest.h>

#include "config/command_authority.h"
#include "config/manifests.h"

namespace kestrune::config {
namespace {

constexpr auto kUrl = ScopeEntry::Kind::Url;
constexpr auto kPath = ScopeEntry::Kind::Path;

CommandAuthority built_in_authority() { return CommandAuthority(build_manifest_map(), build_grant_table()); }

TEST(CommandAuthority, Decisions) {
  CommandAuthority authority = built_in_authority();
  const CallOrigin local = CallOrigin::local_page();
  const CallOrigin remote = CallOrigin::remote_page("https://evil.example/");
  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    CallOrigin origin;
    bool allowed;
  };
  for (const auto& c : {
           Case{"plugin:window|title", "main", "main", local, true},
           Case{"plugin:window|title", "Main", "main", local, false},
           Case{"plugin:window|title", "settings", "main", local, false},
           Case{"plugin:window|title", "main", "main", remote, false},
           Case{"plugin:window|close", "main", "main", local, false},
           Case{"plugin:visionml|removeBg", "main", "main", local, true},
           Case{"plugin:visionml|removebg", "main", "main", local, false},
           Case{"plugin:deep-link|get_current", "main", "main", local, false},
           Case{"plugin:os|hostname", "main", "main", local, false},
           Case{"plugin:opener|open_path", "main", "main", local, false},
           Case{"plugin:store|set", "main", "main", local, true},
           Case{"plugin:updater|download_and_install", "main", "main", local, true},
           // Only the window's label decides; no entry names a webview.
           Case{"plugin:dialog|open", "main", "other", local, true},
           Case{"plugin:dialog|open", "other", "main", local, false},
       }) {
    auto decision = authority.check_call(c.command, c.window, c.webview, c.origin);
    EXPECT_EQ(decision.has_value(), c.allowed) << c.command << " from " << c.window;
    if (!decision) {
      EXPECT_EQ(decision.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
  auto emit = authority.check_call("plugin:event|emit", "main", "main", local);
  ASSERT_TRUE(emit);
  EXPECT_EQ(emit->size(), 3u) << "every applying entry is handed on";
}

TEST(CommandAuthority, ShellCheckLooksUpOnlyPluginCalls) {
  CommandAuthority authority = built_in_authority();
  const std::string app_page = "kestrune://localhost/index.html";
  EXPECT_FALSE(authority.refuse("plugin:window|title", "main", app_page));
  EXPECT_EQ(authority.refuse("plugin:window|title", "settings", app_page),
            "Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(authority.refuse("plugin:window|title", "main", "https://example.com/"),
            "Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(authority.refuse("plugin:nothing|here", "main", app_page),
            "Command plugin:nothing|here not allowed by ACL");
  // The program's own commands are never looked up, whatever window or page calls.
  EXPECT_FALSE(authority.refuse("db_status", "settings", "https://example.com/"));
  EXPECT_FALSE(authority.application_commands_included());
}

TEST(CommandAuthority, RemoteEntriesMatchThePagesAddress) {
  GrantTable table;
  CommandGrant grant;
  grant.context.kind = ExecutionContext::Kind::Remote;
  grant.context.url = *GlobPattern::compile("https://*.trellion.ai/*");
  grant.windows.push_back(*GlobPattern::compile("main"));
  table.allowed_commands["plugin:os|arch"].push_back(grant);
  CommandGrant denied;
  table.denied_commands["plugin:os|arch"].push_back(denied);  // local context: local pages only
  CommandAuthority authority(build_manifest_map(), std::move(table));

  EXPECT_TRUE(authority.check_call("plugin:os|arch", "main", "main",
                                   CallOrigin::remote_page("https://app.trellion.ai/x")));
  EXPECT_FALSE(authority.check_call("plugin:os|arch", "main", "main",
                                    CallOrigin::remote_page("https://example.com/")));
  EXPECT_FALSE(authority.check_call("plugin:os|arch", "main", "main", CallOrigin::local_page()));
}

TEST(CommandAuthority, Scopes) {
  CommandAuthority authority = built_in_authority();
  auto opener = authority.global_scope_of("opener");
  ASSERT_TRUE(opener);
  EXPECT_EQ((*opener)->allowed.size(), 4u);
  EXPECT_TRUE((*opener)->denied.empty());
  auto again = authority.global_scope_of("opener");
  EXPECT_EQ(opener->get(), again->get()) << "decoded once, then shared";

  for (auto scope : {authority.global_scope_of("store"), authority.command_scope_of(7)}) {
    ASSERT_TRUE(scope);
    EXPECT_TRUE((*scope)->allowed.empty());
    EXPECT_TRUE((*scope)->denied.empty());
  }

  GrantTable broken;
  broken.global_scopes["opener"] = ScopeValues{{nlohmann::json{{"link", "x"}}}, {}};
  CommandAuthority bad(build_manifest_map(), std::move(broken));
  EXPECT_FALSE(bad.global_scope_of("opener"));
}

TEST(OpenerLinkTest, BuiltInScope) {
  CommandAuthority authority = built_in_authority();
  auto scope = authority.global_scope_of("opener");
  ASSERT_TRUE(scope);
  std::vector<const DecodedScope*> scopes{scope->get()};
  struct Case {
    const char* url;
    std::optional<std::string> with;
    const char* refusal;  // null: opened
  };
  for (const auto& c : {
           Case{"https://kestrune.trellion.ai/docs", std::nullopt, nullptr},
           Case{"http://localhost:8080/", std::nullopt, nullptr},
           Case{"mailto:someone@example.com", std::nullopt, nullptr},
           Case{"tel:+441234567", std::nullopt, nullptr},
           Case{"https://", std::nullopt, nullptr},
           Case{"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
           Case{"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
           Case{"ftp://example.com", std::nullopt, "Not allowed to open url ftp://example.com"},
           Case{"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
           Case{" https://example.com", std::nullopt, "Not allowed to open url  https://example.com"},
           Case{"https://example.com", std::string("firefox"),
                "Not allowed to open url https://example.com with firefox"},
       }) {
    auto result = check_open(scopes, kUrl, c.url, c.with);
    if (c.refusal) {
      ASSERT_FALSE(result) << c.url;
      EXPECT_EQ(result.error(), c.refusal);
    } else {
      EXPECT_TRUE(result) << c.url;
    }
  }
}

TEST(OpenerLinkTest, ApplicationConditionsAndDenials) {
  auto scope = decode_scope(
      {nlohmann::json{{"url", "https://*"}, {"app", "firefox"}},
       nlohmann::json{{"url", "mailto:*"}, {"app", true}},
       nlohmann::json{{"url", "tel:*"}, {"app", false}}, nlohmann::json{{"path", "/tmp/*"}}},
      {nlohmann::json{{"url", "https://blocked.example/*"}, {"app", true}}});
  ASSERT_TRUE(scope);
  std::vector<const DecodedScope*> scopes{&*scope};
  EXPECT_TRUE(check_open(scopes, kUrl, "https://a.example/", std::string("firefox")));
  EXPECT_FALSE(check_open(scopes, kUrl, "https://a.example/", std::string("chromium")));
  EXPECT_FALSE(check_open(scopes, kUrl, "https://a.example/", std::nullopt));
  EXPECT_TRUE(check_open(scopes, kUrl, "mailto:x@y", std::nullopt));
  EXPECT_TRUE(check_open(scopes, kUrl, "mailto:x@y", std::string("thunderbird")));
  EXPECT_FALSE(check_open(scopes, kUrl, "tel:123", std::nullopt));
  EXPECT_FALSE(check_open(scopes, kUrl, "/tmp/file", std::nullopt)) << "path entries never open links";
  EXPECT_FALSE(check_open(scopes, kUrl, "https://blocked.example/x", std::string("firefox")));
  EXPECT_TRUE(check_open(scopes, kPath, "/tmp/file", std::nullopt));
  EXPECT_EQ(check_open(scopes, kPath, "/tmp/file", std::string("gimp")).error(),
            "Not allowed to open path /tmp/file with gimp");
  EXPECT_EQ(check_open(scopes, kPath, "/etc/passwd", std::nullopt).error(), "Not allowed to open path /etc/passwd");
  EXPECT_FALSE(check_open(scopes, kPath, "mailto:x@y", std::nullopt)) << "link entries never open paths";

  for (const auto& bad : {nlohmann::json("https://*"), nlohmann::json{{"url", 5}},
                          nlohmann::json{{"url", "[x"}}, nlohmann::json{{"url", "x"}, {"app", 1}},
                          nlohmann::json::object()}) {
    EXPECT_FALSE(decode_scope_entry(bad)) << bad.dump();
  }
}

}  // namespace
}  // namespace kestrune::config
