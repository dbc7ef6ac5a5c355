// Secrets planted where the program keeps them (the database sign-in in db_config.json, a
// profile's MCP `authorization`, the cloud token from the environment, a proxy's password) through
// a whole start-up and an agent run: none of them may show in a log line, an event, the tool-use
// or activity log, a usage row or any answer but the profile's own; nor may the credentials an
// agent's code would find in its environment, which the model asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/dispatch.h"
#include "app/setup.h"
#include "commands/agent/session/run_settings.h"
#include "commands/chat/chat_settings.h"
#include "db/database.h"
#include "db/query.h"
#include "db/support/engine_listener.h"
#include "db/support/log_capture.h"
#include "db/surreal/client.h"
#include "fakes/fake_server.h"
#include "process/secret_env.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "support/planted_secrets.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kDbPassword = "planted-db-Pa55-8812";
const std::string kMcpAuthorization = "planted-mcp-Bearer-5521";
const std::string kCloudToken = "planted-cloud-Token-3307";

// Credentials of shapes only their readers know, in the environment an agent's code runs in:
// libpq's password starting with ";", a proxy's password as urllib reads it, Yarn's and bundler's
// registry logins, git's header from the environment, a private key, a token as an address's user.
struct ChildSecret {
  const char* name;
  const char* value;
  const char* secret;  // the part that must show nowhere
};
constexpr ChildSecret kChildSecrets[] = {
    {"PG_OPTIONS", "host=db password=;planted-pg-Xy9", "planted-pg"},
    {"GRPC_PROXY", "http://svc:12/planted-proxy-34@proxy.example:3128", "planted-proxy"},
    {"YARN_NPM_AUTH_IDENT", "user:planted-yarn-Pw1", "planted-yarn"},
    {"BUNDLE_GEMS__EXAMPLE__COM", "user:planted-bundle-Pw2", "planted-bundle"},
    {"GIT_CONFIG_VALUE_0", "Authorization: Basic planted-header-Pw3", "planted-header"},
    {"SIGNING_MATERIAL", "-----BEGIN OPENSSH PRIVATE KEY-----\nplanted-pem-Key4\n-----END OPENSSH PRIVATE KEY-----",
     "planted-pem"},
    {"ORIGIN_URL", "https://ghp_plantedGhToken5@github.com/o/r.git", "plantedGhToken"},
};

std::string sse(std::string_view name, const json& data) {
  return "event: " + std::string(name) + "\ndata: " + data.dump() + "\n\n";
}
std::string completed(const std::string& id, json output) {
  json response = {{"id", id}, {"status", "completed"}, {"output", std::move(output)},
                   {"usage", {{"input_tokens", 120}, {"output_tokens", 8}}}};
  return sse("response.completed", {{"type", "response.completed"}, {"response", response}});
}

// The whole program started as `main` starts it, its xAI road aimed at `xai`, an agent run's
// pauses between attempts cut short.
auto start_against(const fakes::FakeServer& xai) {
  commands::chat::ChatSettings chat;
  chat.xai_base_url = xai.base_url();
  commands::chat::set_chat_settings(chat);
  commands::agent::session::RunSettings run;
  run.pause = [](std::chrono::milliseconds, std::stop_token) { return true; };
  commands::agent::session::set_run_settings(run);
  shell::AppBuilder builder;
  builder.handler(invoke_handler);
  builder.on_setup(setup);
  return shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
}

TEST(PlantedSecrets, StayWhereTheyAreKept) {
  testing::TempFolder home;
  const fs::path data_dir = home.path() / "data" / "com.trellion.kestrune";
  fs::create_directories(data_dir);
  fs::create_directories(home.path() / "proj");

  db::testing::EngineListener server;
  ASSERT_NE(server.port(), 0);
  {
    auto admin = db::surreal::Client::connect(server.address(), std::chrono::seconds(10));
    ASSERT_TRUE(admin);
    ASSERT_TRUE((*admin)->query("DEFINE USER keeper ON ROOT PASSWORD '" + kDbPassword + "' ROLES OWNER;"));
  }
  std::ofstream(data_dir / "db_config.json")
      << json({{"mode", "external"},
               {"external_url", server.address()},
               {"external_auth", {{"type", "credentials"}, {"username", "keeper"}, {"password", kDbPassword}}}})
             .dump();

  fakes::FakeServer xai;
  const json call = {{"type", "function_call"}, {"call_id", "c1"}, {"name", "list_directory"},
                     {"arguments", json({{"path", "."}}).dump()}};
  // The model asks for the variables by name: what the code prints goes to the model and, short
  // as it is, whole into the tool-use log.
  std::string code = "import os\nfor n in ['KESTRUNE_PLAIN_MARK'";
  for (const auto& planted : kChildSecrets) code += ", '" + std::string(planted.name) + "'";
  code += "]:\n    print(n + '=' + os.environ.get(n, '(none)'))";
  const json run_code = {{"type", "function_call"}, {"call_id", "c2"}, {"name", "execute_code"},
                         {"arguments", json({{"language", "python"}, {"code", code}}).dump()}};
  const json text = {{"type", "message"}, {"content", json::array({{{"type", "output_text"}, {"text", "done"}}})}};
  xai.on("POST", "/v1/responses",
         {fakes::Reply::text(500, "upstream trouble"),
          fakes::Reply::stream({completed("r1", json::array({call, run_code}))}),
          fakes::Reply::stream({completed("r2", json::array({text}))})});

  fakes::FakeServer guides;  // the guide sync at start-up stays on this machine
  testing::ScopedEnv env;
  env.set("HOME", home.str())
      .set("KESTRUNE_GUIDE_BASE_URL", guides.base_url())
      .set("XDG_DATA_HOME", (home.path() / "data").string())
      .set("XAI_API_KEY", "xai-key")
      .set("SURREALDB_CLOUD_URL", server.address())
      .set("SURREALDB_CLOUD_TOKEN", kCloudToken)
      .set("KESTRUNE_PLAIN_MARK", "visible-7731")
      .set("GIT_CONFIG_COUNT", "1")
      .set("GIT_CONFIG_KEY_0", "http.ExtraHeader");
  std::vector<std::string> secrets = {kDbPassword, kMcpAuthorization, kCloudToken};
  for (const auto& planted : kChildSecrets) {
    env.set(planted.name, planted.value);
    secrets.emplace_back(planted.secret);
  }
  db::testing::LogCapture log;
  auto built = start_against(xai);
  ASSERT_TRUE(built) << built.error();
  auto& app = **built;
  ASSERT_EQ(app.app().state<db::DatabaseHandle>()->lock()->path.rfind("external:", 0), 0u);

  testing::SecretSearch search(secrets);
  auto invoke = [&](std::string_view command, json payload) {
    auto reply = app.invoke(command, std::move(payload), std::chrono::seconds(120));
    search.add("answer of " + std::string(command), reply.json);
    return reply;
  };

  const json server_entry = {{"serverUrl", "https://mcp.example"}, {"serverLabel", "notes"},
                             {"authorization", kMcpAuthorization}};
  const json stored = {{"id", "p1"},           {"name", "Keeper"},     {"description", "d"},
                       {"defaultModel", "grok-4-fast"}, {"provider", "xai"}, {"memoryScope", "project"},
                       {"mcpServers", {server_entry}}, {"createdAt", 1},  {"updatedAt", 1}};
  auto saved = app.invoke("save_profile", {{"profile", stored}}, std::chrono::seconds(30));
  ASSERT_TRUE(saved.ok) << saved.json;
  auto loaded = app.invoke("load_profile", {{"id", "p1"}}, std::chrono::seconds(30));
  ASSERT_TRUE(loaded.ok) << loaded.json;
  const json profile = json::parse(loaded.json);
  EXPECT_EQ(profile["mcpServers"][0]["authorization"], kMcpAuthorization);

  ASSERT_TRUE(invoke("set_permission_mode", {{"mode", "skip_all"}}).ok);
  auto ran = invoke("agent_run", {{"request",
                                   {{"message", "look around"},
                                    {"sandboxPath", (home.path() / "proj").string()},
                                    {"model", "grok-4-fast"},
                                    {"mcpServers", profile["mcpServers"]}}}});
  ASSERT_TRUE(ran.ok) << ran.json;
  EXPECT_EQ(json::parse(ran.json)["finalContent"], "done");
  EXPECT_TRUE(app.wait_for_event("usage-updated", std::chrono::seconds(20)));
  // The model itself is told the server's credential; that is where it belongs.
  auto sent = xai.requests_to("POST", "/v1/responses");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[2].body)["tools"].back()["authorization"], kMcpAuthorization);
  // The code ran, and saw the plain variable and none of the others.
  EXPECT_NE(sent[2].body.find("KESTRUNE_PLAIN_MARK=visible-7731"), std::string::npos) << sent[2].body;
  EXPECT_NE(sent[2].body.find("PG_OPTIONS=(none)"), std::string::npos) << sent[2].body;
  std::vector<std::string> child_secrets;
  for (const auto& planted : kChildSecrets) child_secrets.emplace_back(planted.secret);
  testing::SecretSearch told(child_secrets);
  for (const auto& request : sent) told.add("request to the model", request.body);
  EXPECT_EQ(told.sightings(), std::vector<std::string>{});

  EXPECT_FALSE(invoke("cloud_connect", {{"config", {{"url", server.address()}, {"token", kCloudToken},
                                                    {"sync_projects", {"p"}}, {"sync_embeddings", false}}}})
                   .ok);
  for (const char* command : {"db_status", "db_get_config", "cloud_status", "activity_log_query", "tool_log_query"}) {
    invoke(command, json::object());
  }
  invoke("get_usage_records", {{"sandboxPath", (home.path() / "proj").string()}});
  runtime::wait_idle();

  ASSERT_TRUE(log.contains("Cloud auth failed")) << "the refused cloud token was logged about";
  for (const auto& line : log.lines()) search.add("log " + line.target, line.text);
  for (const auto& event : app.events()) search.add("event " + event.name, event.payload_json);
  {
    auto database = app.app().state<db::DatabaseHandle>();
    auto guard = database->lock();
    for (const char* table : {"activity", "usage"}) {
      auto rows = db::db_query(*guard->memory, std::string("SELECT * FROM ") + table);
      ASSERT_TRUE(rows) << rows.error();
      EXPECT_FALSE(rows->empty()) << table;
      search.add(std::string(table) + " rows", json(*rows).dump());
    }
  }
  // Every file the program wrote, the tool-use log among them; the settings file and the
  // profiles keep their secrets on purpose.
  EXPECT_TRUE(fs::exists(data_dir / "logs" / "tool-use.jsonl"));
  {
    std::ifstream in(data_dir / "logs" / "tool-use.jsonl");
    const std::string tool_log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(tool_log.find("KESTRUNE_PLAIN_MARK=visible-7731"), std::string::npos) << tool_log;
  }
  search.add_files(home.path(), {data_dir / "db_config.json", data_dir / "profiles"});
  EXPECT_EQ(search.sightings(), std::vector<std::string>{});
  built->reset();
}

// A proxy's address libcurl cannot read (an "@" in its password) makes every request of the
// start-up and of an agent run fail, and libcurl repeats the address in its error: the password
// shows in no answer, event, log line or file, while the run still says why it failed.
TEST(PlantedSecrets, ABadProxysPasswordShowsNowhere) {
  const std::string kPasswordStart = "planted-proxy";
  const std::string kPasswordEnd = "Pw-6620";
  testing::TempFolder home;
  const fs::path data_dir = home.path() / "data" / "com.trellion.kestrune";
  fs::create_directories(data_dir);
  fs::create_directories(home.path() / "proj");

  fakes::FakeServer xai;
  xai.otherwise(fakes::Reply::text(500, "never reached"));
  fakes::FakeServer guides;
  testing::ScopedEnv env;
  const std::string proxy = "http://user:" + kPasswordStart + "@" + kPasswordEnd + "@127.0.0.1:9";
  env.set("HOME", home.str())
      .set("KESTRUNE_GUIDE_BASE_URL", guides.base_url())
      .set("XDG_DATA_HOME", (home.path() / "data").string())
      .set("XAI_API_KEY", "xai-key")
      .set("http_proxy", proxy)
      .set("https_proxy", proxy);
  for (const char* name : {"HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) env.unset(name);
  // As the program's start does: the proxy is then read from memory.
  process::hide_own_keys_from_children();
  db::testing::LogCapture log;
  auto built = start_against(xai);
  ASSERT_TRUE(built) << built.error();
  auto& app = **built;

  testing::SecretSearch search({kPasswordStart, kPasswordEnd});
  ASSERT_TRUE(app.invoke("set_permission_mode", {{"mode", "skip_all"}}, std::chrono::seconds(30)).ok);
  auto ran = app.invoke("agent_run", {{"request",
                                       {{"message", "look around"},
                                        {"sandboxPath", (home.path() / "proj").string()},
                                        {"model", "grok-4-fast"}}}},
                        std::chrono::seconds(120));
  search.add("answer of agent_run", ran.json);
  EXPECT_NE(ran.json.find("Unsupported proxy syntax in 'http://***@127.0.0.1:9'"), std::string::npos) << ran.json;
  EXPECT_TRUE(xai.requests().empty()) << "the run went around the proxy";
  runtime::wait_idle();

  EXPECT_TRUE(log.contains("Unsupported proxy syntax")) << "the failures were logged";
  for (const auto& line : log.lines()) search.add("log " + line.target, line.text);
  for (const auto& event : app.events()) search.add("event " + event.name, event.payload_json);
  search.add_files(home.path());
  EXPECT_EQ(search.sightings(), std::vector<std::string>{});
  built->reset();
}

}  // namespace
}  // namespace kestrune::app
