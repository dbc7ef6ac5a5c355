/*
 * Drives the updater plugin's commands through a headless shell against a loopback HTTP feed, and
 * tests its manifest, settings and trusted-comment helpers directly. For the fixture tests, SetUp
 * signs a program, publishes it in the feed and puts an "old program" at the install path. A test
 * then adjusts the feed or the settings, builds a shell and invokes check; when that answers an
 * update, its rid is what download and install take. Reading the install path back shows whether
 * anything was replaced. The expected results depend on the shell running as version 1.0.8.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>

#include "base/base64.h"
#include "minisign_keys.h"
#include "plugin_shell.h"
#include "shell/plugins/updater_plugin.h"
#include "support/server_thread.h"

namespace kestrune::shell::plugins {
namespace {

using base::base64_encode;
using json = nlohmann::json;
using testing::error_of;
using testing::value_of;

// A loopback update feed: /broken/latest.json fails, /feed/latest.json serves the manifest,
// /download/kestrune serves the program.
class FakeFeed {
 public:
  // The routes are registered before the server is handed to its thread. The handlers capture
  // this, so the object must stay in place while the thread runs, and they read manifest and
  // program at request time, so a test may replace either after construction.
  FakeFeed() {
    server_.Get("/broken/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.status = 500;
    });
    server_.Get("/feed/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(manifest.dump(), "application/json");
    });
    server_.Get("/download/kestrune", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(program, "application/octet-stream");
    });
    thread_ = std::make_unique<testing::ServerThread>(server_);
  }

  // The port comes from the server thread, so a manifest holding these URLs can only be built once
  // the constructor has run.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(thread_->port()) + path;
  }

  // The handlers read both without a lock, so set them before invoking a command, not while one is
  // running.
  json manifest;
  std::string program;
  // Counts requests to all three paths, failed ones included; atomic because the handlers run on a
  // different thread from the test that reads it.
  std::atomic<int> requests{0};

 private:
  // Declared after manifest and program, so those two are destroyed later, when no handler can
  // read them any more.
  httplib::Server server_;
  std::unique_ptr<testing::ServerThread> thread_;  // stopped before the server goes
};

// How the release tooling signs: the trusted comment names the signed file, version included.
constexpr const char* kSigned109 = "timestamp:1767000000\tfile:kestrune_1.0.9_amd64.AppImage";

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = std::make_unique<testing::MinisignKeys>(dir_.path(), "release");
    feed_.program = "#!/bin/sh\necho kestrune 1.0.9\n";
    // The signed file and feed_.program must hold the same bytes, or a correct download would fail
    // verification. The temporary stream closes at the end of the statement, so sign reads a
    // complete file.
    std::ofstream(dir_.path() / "kestrune", std::ios::binary) << feed_.program;
    signature_ = keys_->sign(dir_.path() / "kestrune", false, kSigned109);
    feed_.manifest = manifest_for("1.0.9", base64_encode(signature_));
    target_ = dir_.path() / "installed" ;
    std::ofstream(target_) << "old program";
  }

  // An empty signature leaves the key out altogether, so that case tests a missing field and not
  // an empty string. The platform key linux-test has to match the target in settings().
  json manifest_for(const std::string& version, const std::string& signature) {
    json entry = {{"url", feed_.url("/download/kestrune")}};
    if (!signature.empty()) entry["signature"] = signature;
    return {{"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{"linux-test", entry}}}};
  }

  UpdaterSettings settings() {
    UpdaterSettings settings;
    settings.pubkey = base64_encode(keys_->public_key_file());
    // The failing endpoint comes first, so a successful check also shows that an HTTP 500 makes
    // the plugin go on to the next endpoint.
    settings.endpoints = {feed_.url("/broken/latest.json"), feed_.url("/feed/latest.json")};
    // The feed speaks plain http, which the plugin refuses while this is off.
    settings.dangerous_insecure_transport_protocol = true;
    settings.install_path = target_;
    settings.target = "linux-test";
    settings.timeout = std::chrono::seconds(10);
    return settings;
  }

  std::unique_ptr<HeadlessShell> shell(UpdaterSettings settings) {
    return testing::plugin_shell({make_updater_plugin(std::move(settings))});
  }

  std::string installed() const { return testing::MinisignKeys::read(target_); }

  testing::TempDir dir_;
  FakeFeed feed_;
  std::unique_ptr<testing::MinisignKeys> keys_;
  std::string signature_;
  std::filesystem::path target_;
};

TEST_F(UpdaterTest, ChecksDownloadsVerifiesAndInstalls) {
  auto app = shell(settings());
  json update = value_of(app->invoke("plugin:updater|check"));
  ASSERT_TRUE(update.is_object()) << update;
  EXPECT_EQ(update["version"], "1.0.9");
  EXPECT_EQ(update["currentVersion"], "1.0.8");
  EXPECT_EQ(update["body"], "Faster start");
  EXPECT_EQ(update["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(update["rawJson"], feed_.manifest);
  EXPECT_EQ(installed(), "old program") << "nothing installed by a check";

  // The page names its channel as __CHANNEL__:7, and the events come back under the lower-case
  // name __channel__:7, which the loop below filters on.
  Reply done = app->invoke("plugin:updater|download_and_install",
                           json{{"rid", update["rid"]}, {"onEvent", "__CHANNEL__:7"}});
  EXPECT_EQ(value_of(done), nullptr);
  EXPECT_EQ(installed(), feed_.program);
  // SetUp's ofstream creates the target without an execute bit, so a bit found here was set by the
  // install.
  auto mode = std::filesystem::status(target_).permissions();
  EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  std::vector<json> events;
  // The number of Progress events is not fixed, so only their sum is compared. The program is 30
  // bytes long: Started has to announce 30 and the chunk lengths have to add up to 30.
  std::size_t received = 0;
  for (const auto& event : app->events()) {
    if (event.name != "__channel__:7") continue;
    events.push_back(json::parse(event.payload_json));
    if (events.back()["event"] == "Progress") received += events.back()["data"]["chunkLength"].get<std::size_t>();
  }
  // Started, at least one Progress and Finished; the assertion also keeps front() and back() off
  // an empty vector.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), json({{"event", "Started"}, {"data", {{"contentLength", feed_.program.size()}}}}));
  EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
  EXPECT_EQ(received, feed_.program.size());
}

TEST_F(UpdaterTest, DownloadThenInstallSeparately) {
  auto app = shell(settings());
  json update = value_of(app->invoke("plugin:updater|check"));
  // The refusal does not use up the update: the same rid is downloaded and installed below.
  EXPECT_EQ(error_of(app->invoke("plugin:updater|install", json{{"rid", update["rid"]}})),
            "the update has not been downloaded and verified");
  // Called without onEvent, so a download needs no channel to report to.
  EXPECT_EQ(value_of(app->invoke("plugin:updater|download", json{{"rid", update["rid"]}})), nullptr);
  EXPECT_EQ(installed(), "old program");
  EXPECT_EQ(value_of(app->invoke("plugin:updater|install", json{{"rid", update["rid"]}})), nullptr);
  EXPECT_EQ(installed(), feed_.program);
  EXPECT_EQ(error_of(app->invoke("plugin:updater|install", json{{"rid", 42}})), "no update with resource id 42");
  // In turn: no number, a number that is not digits, no prefix, a negative number, and 8589934592,
  // which needs more than 32 bits. A small plain integer is a valid channel, as the onEvent of 1
  // in the refusal test below shows.
  for (const json& bad : {json("__CHANNEL__:"), json("__CHANNEL__:x"), json("7"), json(-1), json(1LL << 33)}) {
    EXPECT_EQ(error_of(app->invoke("plugin:updater|download", json{{"rid", update["rid"]}, {"onEvent", bad}})),
              "invalid args for command download: onEvent must be a channel")
        << bad;
  }
}

// Covers the same version, an older one, a pre-release, which sorts below its release, and an
// older one with a leading v. The signature's comment names 1.0.9 and none of these, yet the
// answer is null and not a version error, so "not newer" wins over that mismatch.
TEST_F(UpdaterTest, NoUpdateWhenTheFeedIsNotNewer) {
  for (const char* version : {"1.0.8", "1.0.7", "1.0.8-rc.1", "v0.9.0"}) {
    feed_.manifest = manifest_for(version, base64_encode(signature_));
    EXPECT_EQ(value_of(shell(settings())->invoke("plugin:updater|check")), nullptr) << version;
  }
}

TEST_F(UpdaterTest, RefusesManifestsWithoutAValidSignature) {
  struct Case {
    std::string name;
    std::string signature;
    // The error is matched as a substring, because the full message may carry more text around it.
    std::string error;  // what the check answers, or empty when only the download fails
  };
  std::ofstream(dir_.path() / "other", std::ios::binary) << "another program";
  // Made with the right key and naming 1.0.9, so the check has nothing to object to. The mismatch
  // appears only when the downloaded bytes, still feed_.program, are verified.
  std::string wrong_bytes = base64_encode(keys_->sign(dir_.path() / "other", false, kSigned109));
  testing::MinisignKeys stranger(dir_.path(), "stranger");
  // Signs the very program the feed serves, so only the key is wrong.
  std::string wrong_key = base64_encode(stranger.sign(dir_.path() / "kestrune"));
  for (const auto& c : {
           Case{"missing", "", "has no signature; nothing is installed without one"},
           Case{"garbage", "bm90IGEgc2lnbmF0dXJl", "the update manifest's signature is not valid"},
           Case{"another key", wrong_key, "the update manifest's signature was not made with the updater's key"},
           Case{"other bytes", wrong_bytes, ""},
       }) {
    feed_.manifest = manifest_for("1.0.9", c.signature);
    auto app = shell(settings());
    Reply check = app->invoke("plugin:updater|check");
    if (!c.error.empty()) {
      EXPECT_NE(error_of(check).find(c.error), std::string::npos) << c.name << ": " << check.json;
    } else {
      json update = value_of(check);
      ASSERT_TRUE(update.is_object()) << c.name;
      std::string error = error_of(app->invoke("plugin:updater|download_and_install",
                                               json{{"rid", update["rid"]}, {"onEvent", 1}}));
      EXPECT_EQ(error, "the update's signature is not valid: the signature does not match the data; "
                       "nothing was installed") << c.name;
      // The page must not be told that a download finished when its verification failed.
      for (const auto& event : app->events()) {
        EXPECT_EQ(event.payload_json.find("Finished"), std::string::npos) << c.name;
      }
    }
    // Runs for each case, whether the check or the download refused.
    EXPECT_EQ(installed(), "old program") << c.name;
  }
}

// The manifest's version is not signed: the signature's trusted comment must name it, so an old
// program signed long ago cannot come back under a newer number.
TEST_F(UpdaterTest, NoDowngradeUnderANewerNumber) {
  std::ofstream(dir_.path() / "old", std::ios::binary) << "#!/bin/sh\necho kestrune 0.1.0\n";
  struct Case {
    std::string version;
    std::string comment;
    std::string error;  // empty: installed
  };
  // The refused cases cover a file field with another version, a comment without fields, a version
  // field that overrides a matching file name, 11.0.9 which merely contains 1.0.9, and a
  // pre-release of the wanted version. The accepted ones show that a leading v in the manifest is
  // ignored and that a pre-release matches when it is named in full.
  for (const auto& c : {
           Case{"99.0.0", "timestamp:1600000000\tfile:kestrune_0.1.0_amd64.AppImage",
                "the update manifest's signature does not name version 99.0.0"},
           Case{"99.0.0", "kestrune test", "the update manifest's signature does not name version 99.0.0"},
           Case{"99.0.0", "version:0.1.0\tfile:kestrune_99.0.0_amd64.AppImage",
                "the update manifest's signature does not name version 99.0.0"},
           Case{"1.0.9", "timestamp:1\tfile:kestrune_11.0.9_amd64.AppImage",
                "the update manifest's signature does not name version 1.0.9"},
           Case{"1.0.9", "file:kestrune_1.0.9-rc.1_amd64.AppImage",
                "the update manifest's signature does not name version 1.0.9"},
           Case{"1.0.9", "timestamp:1\tfile:kestrune_1.0.9_amd64.AppImage", ""},
           Case{"v1.0.9", "version:1.0.9", ""},
           Case{"1.0.9-rc.2", "file:kestrune-1.0.9-rc.2.AppImage", ""},
       }) {
    SCOPED_TRACE(c.version + " / " + c.comment);
    // An accepted case installs over the target, so it is reset before each case.
    std::ofstream(target_) << "old program";
    feed_.program = testing::MinisignKeys::read(dir_.path() / "old");
    // The signature is genuine and covers the exact bytes served, which leaves the trusted comment
    // as the only possible reason for a refusal. In the accepted cases the 0.1.0 script is
    // installed, since its version is taken from the comment and not from its content.
    feed_.manifest = manifest_for(c.version, base64_encode(keys_->sign(dir_.path() / "old", false, c.comment)));
    auto app = shell(settings());
    Reply check = app->invoke("plugin:updater|check");
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(check), c.error);
      EXPECT_EQ(installed(), "old program");
      continue;
    }
    json update = value_of(check);
    ASSERT_TRUE(update.is_object()) << check.json;
    EXPECT_EQ(value_of(app->invoke("plugin:updater|download_and_install", json{{"rid", update["rid"]}})), nullptr);
    EXPECT_EQ(installed(), feed_.program);
  }
}

TEST_F(UpdaterTest, AnAlteredTrustedCommentIsRefused) {
  std::ofstream(dir_.path() / "old", std::ios::binary) << "#!/bin/sh\necho kestrune 0.1.0\n";
  std::string signature = keys_->sign(dir_.path() / "old", false, "timestamp:1\tfile:kestrune_0.1.0_amd64.AppImage");
  const auto at = signature.find("kestrune_0.1.0");
  // Without a match, replace would throw out_of_range instead of giving a readable failure.
  ASSERT_NE(at, std::string::npos);
  // The 14 characters of "kestrune_0.1.0" give way to a name that fits the manifest's 99.0.0. The
  // version check alone would accept it; what refuses it is the part of a minisign signature that
  // covers the trusted comment.
  signature.replace(at, 14, "kestrune_99.0.0");
  feed_.program = testing::MinisignKeys::read(dir_.path() / "old");
  feed_.manifest = manifest_for("99.0.0", base64_encode(signature));
  EXPECT_EQ(error_of(shell(settings())->invoke("plugin:updater|check")),
            "the update manifest's signature is not valid: the signature's trusted comment has been altered");
  EXPECT_EQ(installed(), "old program");
}

// The comment is read as tab-separated fields, and the version has to stand whole in the file
// name. For 1.2.3, "kestrune_11.2.3" fails on the digit before it, "1.2.34" on the digit after it,
// and "1.2.3-rc.1" and "1.2.3+build.7" because a suffix makes another version. An empty version is
// never named, even by a file without one.
TEST(TrustedComment, NamesTheVersion) {
  struct Case {
    const char* comment;
    const char* version;
    bool names;
  } cases[] = {
      {"timestamp:1\tfile:kestrune_1.2.3_amd64.AppImage", "1.2.3", true},
      {"timestamp:1\tfile:kestrune_1.2.3_amd64.AppImage\thashed", "1.2.3", true},
      {"file:/build/out/Kestrune_v1.2.3_x86_64.AppImage", "1.2.3", true},
      {"file:kestrune-1.2.3.AppImage", "1.2.3", true},
      {"file:1.2.3", "1.2.3", true},
      {"version:1.2.3", "1.2.3", true},
      {"version:v1.2.3\tfile:other", "1.2.3", true},
      {"version:1.2.3", "1.2.4", false},
      {"version:1.2.3\tfile:kestrune_1.2.4_amd64", "1.2.4", false},  // the version field decides
      {"file:kestrune_11.2.3_amd64", "1.2.3", false},
      {"file:kestrune_1.2.34_amd64", "1.2.3", false},
      {"file:kestrune_0.1.2.3_amd64", "1.2.3", false},
      {"file:kestrune_1.2.3-rc.1_amd64", "1.2.3", false},
      {"file:kestrune_1.2.3+build.7_amd64", "1.2.3", false},
      {"file:kestrune_1.2.0-1.2.3_amd64", "1.2.3", false},
      {"file:1.2.3/kestrune_0.1.0_amd64", "1.2.3", false},  // a folder's name is not the file's
      {"kestrune 1.2.3", "1.2.3", false},                   // no field names it
      {"timestamp:1\tnote:kestrune_1.2.3", "1.2.3", false},
      {"", "1.2.3", false},
      {"file:kestrune", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted_comment_names_version(c.comment, c.version), c.names) << c.comment << " / " << c.version;
  }
}

TEST_F(UpdaterTest, OnlyHttpsUnlessTheInsecureSwitchIsOn) {
  UpdaterSettings secure = settings();
  // The one change to otherwise working settings, so the refusal can only come from the transport
  // rule.
  secure.dangerous_insecure_transport_protocol = false;
  std::string error = error_of(shell(secure)->invoke("plugin:updater|check"));
  EXPECT_NE(error.find("does not use https"), std::string::npos) << error;
  EXPECT_EQ(feed_.requests, 0) << "no plain-http request was made";
}

TEST_F(UpdaterTest, ReportsWhenNoEndpointAnswers) {
  UpdaterSettings broken = settings();
  // With the working endpoint gone, the message has to give the URL that was tried and the status
  // it answered.
  broken.endpoints = {feed_.url("/broken/latest.json")};
  EXPECT_EQ(error_of(shell(broken)->invoke("plugin:updater|check")),
            "Update check failed: no endpoint gave a valid update manifest (" +
                feed_.url("/broken/latest.json") + " answered HTTP 500)");
  UpdaterSettings bad_key = settings();
  // The endpoints still work here, so the error is about the key alone.
  bad_key.pubkey = "nonsense";
  EXPECT_TRUE(error_of(shell(bad_key)->invoke("plugin:updater|check"))
                  .starts_with("the updater's public key is not usable"));
}

TEST(UpdaterSettings, ReadFromThePluginSettings) {
  // The extra windows block is accepted and does not make the read fail. The insecure switch is
  // left out, and must then be off.
  auto settings = UpdaterSettings::from_json(
      {{"pubkey", "abc"}, {"endpoints", {"https://a/latest.json"}}, {"windows", {{"installMode", "passive"}}}});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->pubkey, "abc");
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://a/latest.json"});
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  // A missing pubkey is an error, and so is an endpoints value that is a string and not an array.
  EXPECT_FALSE(UpdaterSettings::from_json(json{{"endpoints", json::array()}}));
  EXPECT_FALSE(UpdaterSettings::from_json(json{{"pubkey", "k"}, {"endpoints", "x"}}));

  // The built-in settings: the page may call every updater command.
  auto app = testing::plugin_shell({make_updater_plugin()});
  Reply refused = app->invoke("plugin:updater|download", json{{"rid", 1}});
  // A failed lookup, and not a permission refusal, shows that the command was let through and ran.
  EXPECT_EQ(error_of(refused), "no update with resource id 1");
}

TEST(UpdateManifest, Parsing) {
  json entry = {{"url", "https://example.com/k"}, {"signature", "c2ln"}};
  auto ok = parse_update_manifest(json{{"version", "v2.0.0"}, {"platforms", {{"linux-x86_64", entry}}}}.dump(),
                                  "linux-x86_64");
  ASSERT_TRUE(ok);
  // The leading v is dropped from the stored text.
  EXPECT_EQ(ok->version_text, "2.0.0");
  EXPECT_FALSE(ok->notes);
  struct Case {
    json manifest;
    const char* error;
  };
  // Each manifest gets one step further than the one before: object, version present, version
  // valid, platforms present, entry for the target, url in the entry. Reordering the parser's
  // checks can therefore change which error a case gets.
  for (const auto& c : {
           Case{json::array(), "the update manifest is not a JSON object"},
           Case{json{{"platforms", json::object()}}, "the update manifest has no \"version\""},
           Case{json{{"version", "one"}}, "the update manifest's version is not valid"},
           Case{json{{"version", "1.0.9"}}, "the update manifest has no \"platforms\""},
           Case{json{{"version", "1.0.9"}, {"platforms", {{"linux-aarch64", entry}}}},
                "the update manifest has no entry for linux-x86_64"},
           Case{json{{"version", "1.0.9"}, {"platforms", {{"linux-x86_64", {{"signature", "x"}}}}}},
                "the update manifest's entry has no \"url\""},
       }) {
    auto parsed = parse_update_manifest(c.manifest.dump(), "linux-x86_64");
    ASSERT_FALSE(parsed) << c.manifest;
    EXPECT_TRUE(parsed.error().starts_with(c.error)) << parsed.error();
  }
  // Text that is not JSON has to come back as an error, not as an exception.
  EXPECT_FALSE(parse_update_manifest("{not json", "linux-x86_64"));
}

}  // namespace
}  // namespace kestrune::shell::plugins
