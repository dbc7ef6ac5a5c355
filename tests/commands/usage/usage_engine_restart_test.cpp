// The in-memory store's engine hosts killed three times in a row, with writes between: each is
// restarted, and while one is down the commands that read the store answer an error and
// db_status says it is not connected.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "commands/account_shell.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/support/engine_hosts.h"
#include "db/support/engine_listener.h"
#include "support/scoped_env.h"

namespace kestrune::commands::usage {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Node.js behind a gate: while the file "closed" lies beside it, an engine host cannot start.
class NodeGate {
 public:
  NodeGate() {
    const char* node = std::getenv("KESTRUNE_NODE");
    const auto script = folder_.path() / "node-gate";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "if [ -e \"$(dirname \"$0\")/closed\" ]; then echo 'the gate is closed' >&2; exit 1; fi\n"
                          << "exec '" << (node && *node ? node : "node") << "' \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    env_.set("KESTRUNE_NODE", script.string());
  }
  void close() { std::ofstream(folder_.path() / "closed"); }
  void open() { std::filesystem::remove(folder_.path() / "closed"); }

 private:
  db::testing::TempFolder folder_;
  kestrune::testing::ScopedEnv env_;
};

UsageRecord sample(std::string session) {
  UsageRecord r = UsageRecord::create();
  r.session_id = std::move(session);
  r.model = "gpt-4o";
  r.source = "chat";
  r.input_tokens = 10;
  return r;
}

TEST(UsageStoreEngineRestart, EveryDeathIsFollowedByARestartAndDownMeansAnError) {
  NodeGate gate;
  auto opened = db::db_connect_memory();
  ASSERT_TRUE(opened) << opened.error();
  auto handle = std::make_shared<db::DatabaseHandle>(std::move(*opened));
  ASSERT_TRUE(db::set_global_db(handle));
  auto app = testing::make_account_shell([&](shell::AppHandle& shell_app) { shell_app.manage(handle); });
  set_usage_app_handle(app.shell->app_ptr());
  std::shared_ptr<db::surreal::Client> clients[2];
  {
    auto held = handle->lock();
    clients[0] = held->registry;
    clients[1] = held->memory;
  }

  auto write_and_read = [&](const std::string& session) {
    app.shell->clear_events();
    record_usage_event("", sample(session));
    ASSERT_TRUE(app.shell->wait_for_event("usage-updated", 20s)) << session;
    auto reply = app.invoke("get_usage_records", {{"sandboxPath", ""}});
    ASSERT_TRUE(reply.ok) << reply.json;
    bool found = false;
    for (const auto& row : json::parse(reply.json)) found = found || row["sessionId"] == session;
    EXPECT_TRUE(found) << reply.json;
  };

  write_and_read("before any death");
  for (std::uint64_t death = 1; death <= 3; ++death) {
    gate.close();
    for (pid_t host : db::testing::engine_hosts()) ::kill(host, SIGKILL);
    for (const auto& client : clients) ASSERT_TRUE(client->wait_until_down(30s));

    const json status = json::parse(app.invoke("db_status").json);
    EXPECT_EQ(status["connected"], false) << status;
    EXPECT_EQ(status["memoryReady"], false) << status;
    for (const char* read : {"get_usage_records", "get_usage_summary"}) {
      auto reply = app.invoke(read, {{"sandboxPath", ""}});
      EXPECT_FALSE(reply.ok) << read << " answered " << reply.json << " while the store was down";
    }

    gate.open();
    for (const auto& client : clients) ASSERT_TRUE(client->wait_until_restarted(death, 90s)) << "death " << death;
    EXPECT_EQ(json::parse(app.invoke("db_status").json)["connected"], true);
    write_and_read("after death " + std::to_string(death));
  }
}

}  // namespace
}  // namespace kestrune::commands::usage
