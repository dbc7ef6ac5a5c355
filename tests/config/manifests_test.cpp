/*
 * Checks the permission catalogue made by build_manifest_map and how permission names resolve
 * against it. The fixture builds the map once and its tests only read it, so they do not depend on
 * their order. They look at it in two ways: directly, through a service's stored rules and default
 * group, and through resolve_permission, which turns a permission name into full command keys and
 * scopes. A last test needs no catalogue and covers the helpers that form command keys and rule
 * identifiers.
 */
#include <gtest/gtest.h>

#include "config/manifests.h"

namespace kestrune::config {
namespace {

class Manifests : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test and TearDownTestSuite once after its
  // last, so the map exists during every TEST_F here.
  static void SetUpTestSuite() { map_ = new ManifestMap(build_manifest_map()); }
  static void TearDownTestSuite() { delete map_; }

  // The key must be in the map: the iterator is dereferenced without a check.
  static const ServiceManifest& manifest(std::string_view key) { return map_->find(key)->second; }
  static std::set<std::string> granted(std::string_view name) {
    auto resolved = resolve_permission(*map_, name);
    // EXPECT, because ASSERT contains a plain return and does not compile in a function that
    // returns a value. After a failure the caller gets an empty set and goes on to its own
    // comparison.
    EXPECT_TRUE(resolved) << name;
    return resolved ? resolved->allowed : std::set<std::string>{};
  }

  static ManifestMap* map_;
};
ManifestMap* Manifests::map_ = nullptr;

TEST_F(Manifests, KeysAndSizes) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : *map_) keys.push_back(key);
  // Keys come out in byte order, where a prefix precedes the longer key: "core" stands before
  // "core:app".
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                      "core:resources", "core:tray", "core:webview", "core:window", "deep-link",
                      "dialog", "opener", "os", "process", "store", "updater", "visionml"}));

  struct Size {
    const char* key;
    std::size_t rules;
    std::size_t default_members;  // 0: no default group
  };
  for (auto [key, rules, members] : {
           // "core" has no rules of its own; its nine members match in number the nine "core:"
           // services. The odd count of "opener" comes from allow-default-urls, a rule that names
           // no command and has only a scope.
           Size{"core", 0, 9},         Size{"core:app", 28, 7},      Size{"core:event", 8, 4},
           Size{"core:image", 10, 5},  Size{"core:menu", 44, 22},    Size{"core:path", 16, 8},
           Size{"core:resources", 2, 1}, Size{"core:tray", 22, 11},  Size{"core:webview", 36, 4},
           Size{"core:window", 152, 26}, Size{"deep-link", 8, 1},    Size{"dialog", 10, 5},
           Size{"opener", 7, 3},       Size{"os", 16, 7},            Size{"process", 4, 2},
           Size{"store", 28, 14},      Size{"updater", 8, 4},        Size{"visionml", 2, 0},
       }) {
    const ServiceManifest& m = manifest(key);
    EXPECT_EQ(m.rules.size(), rules) << key;
    // An absent default group counts as 0 here, which in this table applies to "visionml" alone.
    EXPECT_EQ(m.default_group ? m.default_group->members.size() : 0u, members) << key;
    EXPECT_TRUE(m.groups.empty()) << key;
    EXPECT_FALSE(m.global_scope_schema) << key;
    EXPECT_EQ(m.group("other"), nullptr) << key;
  }
}

TEST_F(Manifests, EveryRuleFollowsTheNamingRule) {
  for (const auto& [key, m] : *map_) {
    for (const auto& [id, rule] : m.rules) {
      EXPECT_EQ(rule.identifier, id);
      EXPECT_FALSE(rule.description);
      EXPECT_FALSE(rule.denied_scope);
      EXPECT_FALSE(rule.platforms);
      EXPECT_EQ(rule.version, 0u);
      // This rule carries a scope and no command, so the one-command check below would fail for
      // it. OpenerScopeRule covers it instead.
      if (id == "allow-default-urls") continue;
      // With exactly one command per rule, the identifier can be derived from that command:
      // "set_size" gives "allow-set-size" or "deny-set-size". It also makes front() valid in
      // whichever branch is taken.
      ASSERT_EQ(rule.allowed_commands.size() + rule.denied_commands.size(), 1u) << key << " " << id;
      EXPECT_FALSE(rule.allowed_scope) << key << " " << id;
      if (!rule.allowed_commands.empty()) {
        EXPECT_EQ(id, allow_rule_id(rule.allowed_commands.front()));
        // Every allow rule needs a deny rule for the same command. The reverse is not checked.
        EXPECT_TRUE(m.rule(deny_rule_id(rule.allowed_commands.front()))) << id;
      } else {
        EXPECT_EQ(id, deny_rule_id(rule.denied_commands.front()));
      }
    }
    if (m.default_group) {
      EXPECT_EQ(m.default_group->identifier, "default");
      EXPECT_TRUE(m.default_group->description.empty());
      for (const auto& member : m.default_group->members) {
        // A default group may only grant; a deny rule in one would take commands away from whoever
        // was given the default.
        EXPECT_FALSE(member.starts_with("deny-")) << key << " " << member;
      }
    }
  }
}

TEST_F(Manifests, RulesAreNamedByServiceAndIdentifier) {
  EXPECT_EQ(manifest("core").rule("allow-new"), nullptr);
  // The same identifier may exist in several services and lead to different commands, so a rule is
  // only unique together with its service key.
  EXPECT_EQ(manifest("core:image").rule("allow-new")->allowed_commands.front(), "new");
  EXPECT_EQ(manifest("core:resources").rule("allow-close")->allowed_commands.front(), "close");
  EXPECT_EQ(manifest("core:window").rule("allow-close")->allowed_commands.front(), "close");
  // The service part of a permission name may itself contain a colon: "core:image:allow-new" is
  // the rule "allow-new" of the service "core:image". The command key it grants no longer has the
  // "core:".
  EXPECT_EQ(granted("core:image:allow-new"), std::set<std::string>{"plugin:image|new"});
  EXPECT_EQ(granted("core:menu:allow-new"), std::set<std::string>{"plugin:menu|new"});
  EXPECT_EQ(granted("dialog:allow-save"), std::set<std::string>{"plugin:dialog|save"});
  EXPECT_EQ(granted("store:allow-save"), std::set<std::string>{"plugin:store|save"});
  EXPECT_EQ(granted("os:allow-version"), std::set<std::string>{"plugin:os|version"});
  EXPECT_EQ(granted("core:app:allow-version"), std::set<std::string>{"plugin:app|version"});
  EXPECT_FALSE(resolve_permission(*map_, "allow-new")) << "a bare identifier names nothing";

  // Exact identifiers: underscores, case or an extra hyphen name no rule.
  EXPECT_NE(manifest("core:menu").rule("allow-remove-at"), nullptr);
  // rule() gives null for an unknown identifier. Identifiers turn underscores into hyphens but
  // leave capitals as they are, so "removeBg" is neither lowered nor split.
  EXPECT_EQ(manifest("core:menu").rule("allow-remove_at"), nullptr);
  EXPECT_NE(manifest("visionml").rule("allow-removeBg"), nullptr);
  EXPECT_EQ(manifest("visionml").rule("allow-removebg"), nullptr);
  EXPECT_EQ(manifest("visionml").rule("allow-remove-bg"), nullptr);
  EXPECT_EQ(manifest("core:window").rule("allow-set_size"), nullptr);
  EXPECT_EQ(manifest("core:path").rule("allow-frobnicate"), nullptr);
}

TEST_F(Manifests, DefaultGroupsGrantWhatTheyList) {
  EXPECT_EQ(granted("core:app:default"),
            (std::set<std::string>{"plugin:app|version", "plugin:app|name",
                                   "plugin:app|shell_version", "plugin:app|identifier",
                                   "plugin:app|bundle_type", "plugin:app|register_listener",
                                   "plugin:app|remove_listener"}));
  EXPECT_EQ(granted("core:webview:default"),
            (std::set<std::string>{"plugin:webview|get_all_webviews",
                                   "plugin:webview|webview_position", "plugin:webview|webview_size",
                                   "plugin:webview|internal_toggle_devtools"}));
  EXPECT_EQ(granted("core:menu:default").size(), 22u);
  EXPECT_TRUE(granted("core:menu:default").contains("plugin:menu|set_as_windows_menu_for_nsapp"));
  EXPECT_EQ(granted("core:tray:default").size(), 11u);

  // Resolved directly instead of through granted(), which hands back the allowed set and drops the
  // denied one.
  auto window = resolve_permission(*map_, "core:window:default");
  ASSERT_TRUE(window);
  // The same number as the group's members in KeysAndSizes, so each member adds one distinct
  // command.
  EXPECT_EQ(window->allowed.size(), 26u);
  EXPECT_TRUE(window->denied.empty());
  EXPECT_TRUE(window->allowed.contains("plugin:window|internal_toggle_maximize"));
  // "toggle_maximize" is easily taken for the granted "internal_toggle_maximize", but they are
  // separate commands and the default group holds only the internal one.
  for (const char* setter : {"plugin:window|toggle_maximize", "plugin:window|set_cursor_position",
                             "plugin:window|set_theme", "plugin:window|set_title",
                             "plugin:window|set_focus", "plugin:window|close"}) {
    EXPECT_FALSE(window->allowed.contains(setter)) << setter;
  }
  EXPECT_EQ(granted("core:window:allow-set-size"), std::set<std::string>{"plugin:window|set_size"});

  // The opener's third member adds a link scope and no command.
  auto opener = resolve_permission(*map_, "opener:default");
  ASSERT_TRUE(opener);
  EXPECT_EQ(opener->allowed, (std::set<std::string>{"plugin:opener|open_url",
                                                    "plugin:opener|reveal_item_in_dir"}));
  auto urls = resolve_permission(*map_, "opener:allow-default-urls");
  // A permission that has only a scope still resolves, with an empty command set.
  // "visionml:default" below does not resolve at all, as that service has no default group.
  ASSERT_TRUE(urls);
  EXPECT_TRUE(urls->allowed.empty());
  EXPECT_EQ(urls->allowed_scope.size(), 4u);
  EXPECT_FALSE(resolve_permission(*map_, "visionml:default"));
}

TEST_F(Manifests, MemberOrderIsStoredOrderAndRuleOrderIsKeyOrder) {
  // Group members are a list that keeps its given order, while rules are a map sorted by
  // identifier. For "core:event" the list therefore starts with "allow-listen" and the map with
  // "allow-emit". Sorting the members would break the checks on positions below.
  EXPECT_EQ(manifest("core:event").default_group->members.front(), "allow-listen");
  EXPECT_EQ(manifest("core:event").rules.begin()->first, "allow-emit");
  const auto& dialog = manifest("dialog").default_group->members;
  EXPECT_EQ(dialog[3], "allow-save");
  EXPECT_EQ(dialog[4], "allow-open");
  EXPECT_EQ(manifest("store").default_group->members.front(), "allow-load");
  EXPECT_EQ(manifest("store").rules.begin()->first, "allow-clear");
  EXPECT_EQ(manifest("opener").rules.begin()->first, "allow-default-urls");
  const auto& updater = manifest("updater").default_group->members;
  EXPECT_EQ(updater[2], "allow-install");
  EXPECT_EQ(updater[3], "allow-download-and-install");
  EXPECT_EQ(manifest("core").default_group->members.front(), "core:path:default");

  // Byte order: a hyphen sorts before letters; the allow rules end with "unminimize".
  const auto& rules = manifest("core:window").rules;
  // Gives the identifier that follows id in key order. id has to exist and must not be the last
  // one, since the iterator after it is dereferenced unchecked.
  auto after = [&](const char* id) { return std::next(rules.find(id))->first; };
  // The two names first differ after "allow-set-max", where one has a hyphen and the other an "i".
  // The hyphen has the smaller byte value, so "max-size" comes first.
  EXPECT_EQ(after("allow-set-max-size"), "allow-set-maximizable");
  EXPECT_EQ(after("allow-set-size"), "allow-set-size-constraints");
  EXPECT_EQ(after("allow-set-size-constraints"), "allow-set-skip-taskbar");
  EXPECT_EQ(after("allow-unminimize"), "deny-available-monitors");
}

TEST_F(Manifests, OpenerScopeRule) {
  const PermissionRule* rule = manifest("opener").rule("allow-default-urls");
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(rule->allowed_commands.empty());
  EXPECT_TRUE(rule->denied_commands.empty());
  EXPECT_FALSE(rule->denied_scope) << "absent, not an empty list";
  ASSERT_TRUE(rule->allowed_scope);
  std::vector<nlohmann::json> expected;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    // The double braces make an object with one member, {"url": "tel:*"}. Single braces would make
    // an array of two strings. The comparison below is between vectors, so the order of the links
    // counts too.
    expected.push_back({{"url", url}});
  }
  EXPECT_EQ(*rule->allowed_scope, expected);
}

TEST(CommandKey, DropsOnlyALeadingCore) {
  // A leading "core:" is removed before the service goes into the key, so "core:window" becomes
  // "window", while "store" has no such prefix and is used whole.
  EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(command_key("core:image", "from_bytes"), "plugin:image|from_bytes");
  EXPECT_EQ(command_key("store", "set"), "plugin:store|set");
  EXPECT_EQ(command_key("visionml", "removeBg"), "plugin:visionml|removeBg");
  // Every underscore becomes a hyphen, not just the first.
  EXPECT_EQ(allow_rule_id("set_as_windows_menu_for_nsapp"), "allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(deny_rule_id("removeBg"), "deny-removeBg");
}

}  // namespace
}  // namespace kestrune::config
