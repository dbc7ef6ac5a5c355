/*
 * Drives the store plugin through a headless shell and compares what it answers with what is on
 * disk. A store is opened by path with load, which returns a resource id that later commands pass
 * as rid. Changes stay in memory until a save, an explicit one or an automatic one, writes the
 * file. Each test gets a new folder and a new shell, so neither ids nor files carry over.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "plugin_shell.h"
#include "shell/plugins/store_plugin.h"
#include "support/folder_watch.h"

namespace kestrune::shell::plugins {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::error_of;
using testing::value_of;

class StorePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = testing::plugin_shell({make_store_plugin(StoreOptions{dir_.path()})});
    ASSERT_TRUE(shell_);
  }

  Reply call(std::string_view command, json args) { return shell_->invoke("plugin:store|" + std::string(command), args); }
  // For calls that must succeed: an error reply fails the test, and the value comes back parsed.
  json ok(std::string_view command, json args) { return value_of(call(command, std::move(args))); }

  // A missing, empty or half-written file gives a discarded value and no exception, so this can be
  // polled while a save is under way.
  json file(const std::string& name) {
    std::ifstream in(dir_.path() / name);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
  }

  // Declared before the shell and so destroyed after it: the plugin is gone before its folder is
  // removed.
  testing::TempDir dir_;
  std::unique_ptr<HeadlessShell> shell_;
};

TEST_F(StorePluginTest, KeepsValuesAndWritesThemAtomically) {
  // Auto-save is off, so the file changes only where the test asks for it.
  json rid = ok("load", {{"path", "settings.json"}, {"defaults", {{"theme", "dark"}}}, {"autoSave", false}});
  ASSERT_TRUE(rid.is_number_unsigned());
  // get_store looks up a loaded store and answers null for an unknown path; it does not load one.
  EXPECT_EQ(ok("get_store", {{"path", "settings.json"}}), rid);
  EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), nullptr);
  EXPECT_EQ(ok("load", {{"path", "settings.json"}}), rid) << "a loaded store is shared";

  ok("set", {{"rid", rid}, {"key", "zoom"}, {"value", 1.25}});
  ok("set", {{"rid", rid}, {"key", "recent"}, {"value", {"a", "b"}}});
  // get answers a pair of value and found flag, so a missing key can be told from a stored null.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "zoom"}}), json::array({1.25, true}));
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "missing"}}), json::array({nullptr, false}));
  EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "theme"}}), true);
  // Three keys: theme from the defaults, plus zoom and recent set above.
  EXPECT_EQ(ok("length", {{"rid", rid}}), 3);
  // Keys come back in alphabetical order, not in the order they were set. values and entries
  // follow the same order, which is why entry 1 below is theme.
  EXPECT_EQ(ok("keys", {{"rid", rid}}), json::array({"recent", "theme", "zoom"}));
  EXPECT_EQ(ok("values", {{"rid", rid}}), json::array({json::array({"a", "b"}), "dark", 1.25}));
  EXPECT_EQ(ok("entries", {{"rid", rid}})[1], json::array({"theme", "dark"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json")) << "no auto-save";

  ok("save", {{"rid", rid}});
  // JSON objects compare without regard to key order, so this checks content and not layout.
  EXPECT_EQ(file("settings.json"), json({{"theme", "dark"}, {"zoom", 1.25}, {"recent", {"a", "b"}}}));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json") << "no temporary file left";
  }

  // The answer tells whether the key was there, so deleting it again gives false and no error.
  EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "zoom"}}), true);
  EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "zoom"}}), false);
  // clear removes everything, the defaulted theme included, while reset goes back to the defaults.
  ok("clear", {{"rid", rid}});
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  ok("reset", {{"rid", rid}});
  EXPECT_EQ(ok("entries", {{"rid", rid}}), json::array({json::array({"theme", "dark"})}));

  // Someone else changed the file: reload reads it, over the defaults.
  std::ofstream(dir_.path() / "settings.json") << R"({"zoom": 2})";
  ok("reload", {{"rid", rid}});
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "zoom"}}), json::array({2, true}));
  // The new file holds only zoom, so theme must have been filled in from the defaults given at
  // load.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "theme"}}), json::array({"dark", true}));
}

TEST_F(StorePluginTest, LoadsExistingFilesAndStartsAfreshOnRequest) {
  std::filesystem::create_directories(dir_.path() / "nested");
  std::ofstream(dir_.path() / "nested" / "kv.json") << R"({"a": 1})";
  json rid = ok("load", {{"path", "nested/kv.json"}, {"autoSave", false}});
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "a"}}), json::array({1, true}));
  // createNew ignores both the loaded store and the file, so the new store is empty although
  // kv.json still holds "a".
  json fresh = ok("load", {{"path", "nested/kv.json"}, {"createNew", true}, {"autoSave", false}});
  EXPECT_NE(fresh, rid);
  EXPECT_EQ(ok("length", {{"rid", fresh}}), 0);
  // The replaced store's id stops working; it is not redirected to the new store.
  EXPECT_EQ(error_of(call("length", {{"rid", rid}})), "no store with resource id " + rid.dump());
}

TEST_F(StorePluginTest, AutoSavesShortlyAfterAChange) {
  json rid = ok("load", {{"path", "auto.json"}, {"autoSave", 20}});
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
  // Waits until the file parses, not just until it exists, so a partly written file would not end
  // the wait.
  EXPECT_TRUE(testing::wait_in_folder(dir_.path(), [&] { return !file("auto.json").is_discarded(); }, 10s));
  EXPECT_EQ(file("auto.json"), json({{"k", "v"}}));
}

// A save running in the background beside a later one: the file ends with the later values.
TEST_F(StorePluginTest, AnEarlierSaveNeverLandsAfterALaterOne) {
  // Each round starts a background save of an even number and then saves the next odd one
  // directly. In round 3 these are 6 and 7; if the background save landed last, the file would go
  // back to 6. The outcome depends on timing, hence the many rounds.
  json rid = ok("load", {{"path", "ordered.json"}, {"autoSave", false}});
  std::mutex mutex;
  std::condition_variable all_done;
  int pending = 0;
  for (int round = 0; round < 150; ++round) {
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", 2 * round}});
    {
      // Counted before the call, since the callback may run before invoke_async returns. The lock
      // is released first, because a callback on this same thread would otherwise block on it.
      std::lock_guard lock(mutex);
      ++pending;
    }
    shell_->invoke_async("plugin:store|save", {{"rid", rid}}, [&](Reply) {
      std::lock_guard lock(mutex);
      // Notifies with the lock held, so the waiting test cannot return and destroy the condition
      // variable during the call.
      if (--pending == 0) all_done.notify_all();
    });
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", 2 * round + 1}});
    ok("save", {{"rid", rid}});
    const json on_disk = file("ordered.json");
    if (on_disk != json({{"k", 2 * round + 1}})) {
      // Leaves the loop and not the test: callbacks may still be outstanding, and they refer to
      // the local variables.
      ADD_FAILURE() << "round " << round << " left " << on_disk;
      break;
    }
  }
  // The callbacks hold references to mutex, all_done and pending, so the test must outlast the
  // last one.
  std::unique_lock lock(mutex);
  all_done.wait(lock, [&] { return pending == 0; });
}

TEST_F(StorePluginTest, RefusesBadInput) {
  // The paths cover climbing out, an absolute path, an empty one and a folder name.
  // "a/../../b.json" goes down one level and up two, so it ends above the folder. "a/./b.json"
  // would stay inside, but dot components are refused as well.
  for (const char* path : {"../escape.json", "/etc/passwd", "", "a/../../b.json", "a/./b.json", "dir/"}) {
    EXPECT_TRUE(error_of(call("load", {{"path", path}})).starts_with("store path must be a relative file path"))
        << path;
  }
  EXPECT_EQ(error_of(call("load", {})), "invalid args for command load: missing required key path");
  EXPECT_EQ(error_of(call("load", {{"path", 5}})), "invalid args for command load: path must be a string");
  EXPECT_EQ(error_of(call("load", {{"path", "x.json"}, {"defaults", "no"}})),
            "invalid args for command load: defaults must be an object");
  // 99 is a valid id that belongs to no store, while -1 already fails the type check, so the two
  // errors differ.
  EXPECT_EQ(error_of(call("get", {{"rid", 99}, {"key", "a"}})), "no store with resource id 99");
  EXPECT_EQ(error_of(call("get", {{"rid", -1}, {"key", "a"}})),
            "invalid args for command get: rid must be an unsigned integer");

  std::ofstream(dir_.path() / "broken.json") << "[1, 2";
  // A damaged file makes load fail; it is not treated as an empty store, which a later save would
  // write over the user's data.
  EXPECT_TRUE(error_of(call("load", {{"path", "broken.json"}})).ends_with("does not hold a JSON object"));
  // An unknown command has no grant, so the authority refuses it before the plugin sees the name.
  EXPECT_EQ(error_of(call("frobnicate", {})), "Command plugin:store|frobnicate not allowed by ACL");
}

TEST_F(StorePluginTest, OnlyTheMainWindowMayCall) {
  CallOrigin other{"other", "kestrune://localhost/"};
  // The arguments are valid, so the refusal comes from the origin of the call and not from its
  // content.
  Reply refused = shell_->invoke("plugin:store|load", Payload(json{{"path", "x.json"}}), other);
  EXPECT_EQ(error_of(refused), "Command plugin:store|load not allowed by ACL");
}

}  // namespace
}  // namespace kestrune::shell::plugins
