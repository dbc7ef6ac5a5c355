// The four database settings commands, called as the page calls them.
#include <gtest/gtest.h>

#include <fstream>

#include "db/config.h"
#include "db/open.h"
#include "db/support/engine_listener.h"
#include "db/support/log_capture.h"
#include "app/dispatch.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"
#include "support/planted_secrets.h"

namespace kestrune::commands::db_settings {
namespace {

using nlohmann::json;
using shell::Reply;

class DbSettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override { build(true); }

  void build(bool with_data_dir) {
    auto opened = db::db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    database = std::make_shared<db::DatabaseHandle>(std::move(*opened));
    state = state::AppState::create();
    if (with_data_dir) state->app_data_dir->set(folder.path().string());
    shell::AppBuilder builder;
    builder.handler(app::invoke_handler);
    builder.on_setup([this](shell::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(state);
      app.manage(database);
      return {};
    });
    auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
  }

  json ok(const char* command, json payload = json::object()) {
    Reply reply = shell->invoke(command, std::move(payload), std::chrono::seconds(120));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::string error(const char* command, json payload = json::object()) {
    Reply reply = shell->invoke(command, std::move(payload), std::chrono::seconds(120));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json).get<std::string>();
  }
  std::string config_file() {
    std::ifstream file(folder.path() / "db_config.json");
    return std::string((std::istreambuf_iterator<char>(file)), {});
  }

  db::testing::TempFolder folder;
  std::shared_ptr<db::DatabaseHandle> database;
  std::shared_ptr<state::AppState> state;
  std::unique_ptr<shell::HeadlessShell> shell;
};

TEST_F(DbSettingsCommands, StatusAndConfigOfAFreshInstallation) {
  Reply status = shell->invoke("db_status");
  EXPECT_EQ(status.json, R"({"mode":"embedded","connected":true,"isExternal":false,"url":null,"memoryReady":true})");
  Reply config = shell->invoke("db_get_config");
  EXPECT_EQ(config.json,
            R"({"mode":"embedded","externalUrl":null,"externalNamespace":null,"authType":"none","isExternal":false,"connected":true})");
}

TEST_F(DbSettingsCommands, ExternalWithoutAddressIsSavedButNotOpened) {
  EXPECT_EQ(error("db_set_config", {{"mode", "external"}, {"authType", "none"}}), "External URL is required");
  EXPECT_EQ(db::load_db_config(folder.path()).mode, db::DbMode::external);
  EXPECT_EQ(database->lock()->path, ":memory:");
  EXPECT_EQ(ok("db_get_config")["isExternal"], true);
}

TEST_F(DbSettingsCommands, ModeTextOtherThanExternalOpensTheFileStoresAgainAndAgain) {
  json answer = ok("db_set_config", {{"mode", "EMBEDDED"}, {"authType", "jwt"}});
  EXPECT_EQ(answer, json::parse(R"({"mode":"EMBEDDED","externalUrl":null,"externalNamespace":null,"authType":"jwt","isExternal":false,"connected":true})"));
  EXPECT_EQ(database->lock()->path, (folder.path() / "kestrune.db").string());
  EXPECT_NE(config_file().find(R"("token": "")"), std::string::npos) << config_file();
  // Switching to the store already in use shares it instead of fighting over its lock.
  EXPECT_EQ(ok("db_set_config", {{"mode", "embedded"}, {"authType", "oauth"}})["authType"], "none");
  EXPECT_EQ(ok("db_status")["mode"], "embedded");
}

TEST_F(DbSettingsCommands, SwitchesAndAnswersWithoutSecrets) {
  db::testing::EngineListener listener;
  ASSERT_NE(listener.port(), 0);
  {
    auto admin = db::surreal::Client::connect(listener.address(), std::chrono::seconds(10));
    ASSERT_TRUE(admin);
    ASSERT_TRUE((*admin)->query("DEFINE USER admin ON ROOT PASSWORD 'pa55word' ROLES OWNER;"));
  }
  Reply reply = shell->invoke("db_set_config", {{"mode", "external"},
                                                {"externalUrl", listener.address()},
                                                {"authType", "credentials"},
                                                {"username", "admin"},
                                                {"password", "pa55word"}},
                              std::chrono::seconds(120));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json.find("pa55word"), std::string::npos);
  EXPECT_EQ(reply.json.find("admin"), std::string::npos);
  EXPECT_EQ(json::parse(reply.json)["externalNamespace"], nullptr);
  json status = ok("db_status");
  EXPECT_EQ(status["mode"], "external");
  EXPECT_EQ(status["url"], listener.address());
  Reply config = shell->invoke("db_get_config");
  EXPECT_EQ(config.json.find("pa55word"), std::string::npos);
  EXPECT_EQ(json::parse(config.json)["authType"], "credentials");

  auto wrong = error("db_set_config", {{"mode", "external"},
                                       {"externalUrl", listener.address()},
                                       {"authType", "credentials"},
                                       {"username", "admin"},
                                       {"password", "wrong"}});
  EXPECT_TRUE(wrong.starts_with("External connection failed: Auth failed: ")) << wrong;
  EXPECT_EQ(ok("db_status")["url"], listener.address());  // the live handle is unchanged

  ok("db_set_config", {{"mode", "embedded"}, {"authType", "none"}});
  json back = ok("db_status");
  EXPECT_EQ(back["mode"], "embedded");
  EXPECT_EQ(back["url"], nullptr);
}

// A password written into the server's address reaches neither a log line nor an answer, on
// saving, at start-up, in the status and when the address is tried or refused; the settings
// file keeps the address as written.
TEST_F(DbSettingsCommands, ASecretInTheAddressIsNeitherLoggedNorAnswered) {
  const std::string secret = "planted-Secret-4711";
  db::testing::EngineListener listener;
  ASSERT_NE(listener.port(), 0);
  const std::string address = "ws://admin:" + secret + "@127.0.0.1:" + std::to_string(listener.port());
  const std::string shown = "ws://***@127.0.0.1:" + std::to_string(listener.port());
  db::testing::LogCapture log;
  std::vector<std::string> answers;
  auto call = [&](const char* command, json payload) {
    Reply reply = shell->invoke(command, std::move(payload), std::chrono::seconds(120));
    answers.push_back(reply.json);
    return reply;
  };

  ASSERT_TRUE(call("db_set_config", {{"mode", "external"}, {"externalUrl", address}, {"authType", "none"}}).ok);
  EXPECT_EQ(json::parse(call("db_status", json::object()).json)["url"], shown);
  EXPECT_EQ(json::parse(call("db_get_config", json::object()).json)["externalUrl"], shown);
  EXPECT_EQ(json::parse(call("db_test_connection", {{"url", address}, {"authType", "none"}}).json),
            "Connected to " + shown);
  EXPECT_FALSE(call("db_test_connection", {{"url", "ws://admin:" + secret + "@127.0.0.1:port"}, {"authType", "none"}}).ok);
  EXPECT_FALSE(call("db_set_config", {{"mode", "external"}, {"externalUrl", "http://admin:" + secret + "@h"},
                                      {"authType", "none"}}).ok);
  // The page fills its form from db_get_config: saved again unchanged, the masked address keeps
  // the one in the file.
  ASSERT_TRUE(call("db_set_config", {{"mode", "external"}, {"externalUrl", address}, {"authType", "none"}}).ok);
  ASSERT_TRUE(call("db_set_config", {{"mode", "external"}, {"externalUrl", shown}, {"authType", "none"}}).ok);
  EXPECT_EQ(db::load_db_config(folder.path()).external_url, address);
  {
    auto started = db::Database::try_init(db::load_db_config(folder.path()), folder.path());
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->path, "external:" + shown);
  }

  testing::SecretSearch search({secret});
  for (const auto& answer : answers) search.add("answer", answer);
  ASSERT_FALSE(log.lines().empty());
  for (const auto& line : log.lines()) search.add("log " + line.target, line.text);
  EXPECT_EQ(search.sightings(), std::vector<std::string>{});
  EXPECT_NE(config_file().find(address), std::string::npos) << "the settings file keeps the address as written";
}

TEST_F(DbSettingsCommands, TestConnection) {
  db::testing::EngineListener listener;
  ASSERT_NE(listener.port(), 0);
  EXPECT_EQ(ok("db_test_connection", {{"url", listener.address()}, {"authType", "none"}}), "Connected to " + listener.address());
  auto refused = error("db_test_connection",
                       {{"url", listener.address()}, {"authType", "credentials"}, {"username", "x"}, {"password", "y"}});
  EXPECT_EQ(refused, "Authentication failed: There was a problem with authentication");
  const std::string nowhere = [] {
    db::testing::SilentServer gone;
    return gone.address();
  }();
  EXPECT_TRUE(error("db_test_connection", {{"url", nowhere}, {"authType", "none"}}).starts_with("Connection failed: "));
  EXPECT_TRUE(error("db_test_connection", {{"url", "http://example.invalid"}, {"authType", "none"}})
                  .starts_with("Connection failed: unsupported database address"));
}

TEST_F(DbSettingsCommands, SwitchWaitsAtMostFiveSecondsForTheHandle) {
  auto held = database->lock();
  EXPECT_EQ(error("db_set_config", {{"mode", "embedded"}, {"authType", "none"}}),
            "Database lock timed out \xE2\x80\x94 another operation may be in progress");
}

TEST_F(DbSettingsCommands, ArgumentFaultsAndMissingDataFolder) {
  EXPECT_EQ(error("db_test_connection", {{"authType", "none"}}),
            "invalid args `url` for command `db_test_connection`: command db_test_connection missing required key url");
  build(false);
  EXPECT_EQ(error("db_get_config"), "App data directory not set");
  EXPECT_EQ(error("db_set_config", {{"mode", "embedded"}, {"authType", "none"}}), "App data directory not set");
}

}  // namespace
}  // namespace kestrune::commands::db_settings
