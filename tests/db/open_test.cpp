// Opening the store: file stores, in-memory fallbacks, external servers and the shared handle.
#include "db/open.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "db/query.h"
#include "db/support/engine_hosts.h"
#include "db/support/engine_listener.h"
#include "db/support/log_capture.h"
#include "db/surreal/host_process.h"

namespace kestrune::db {
namespace {

using nlohmann::json;
using testing::EngineListener;
using testing::LogCapture;
using testing::SilentServer;
using testing::TempFolder;

// Each element of an array result becomes its own row, and a single value becomes one row: RETURN
// of a namespace and database pair gives two strings. After a failure, which is recorded here, the
// list is empty.
std::vector<json> rows(surreal::Client& client, std::string_view statement) {
  auto result = db_query(client, statement);
  EXPECT_TRUE(result) << statement << ": " << (result ? "" : result.error());
  return result ? *result : std::vector<json>{};
}

// A loopback port with nothing listening on it.
std::string closed_port_address() {
  // The address is copied into the return value before the local server is destroyed, so the port
  // has already been given up when the caller connects to it.
  SilentServer server;
  return server.address();
}

// The arguments are taken by value and moved into the config. Without `auth` the connection is
// made with no sign-in.
DbConfig external(std::string url, ExternalAuth auth = AuthNone{}) {
  DbConfig config;
  config.mode = DbMode::external;
  config.external_url = std::move(url);
  config.external_auth = std::move(auth);
  return config;
}

TEST(DatabaseInit, ExternalModeWithoutAddressOpensTheFileStoresInANewFolder) {
  TempFolder folder;
  // Neither "new" nor "data" exists yet, so opening has to create the whole chain of folders.
  const auto data_dir = folder.path() / "new" / "data";
  LogCapture log;
  DbConfig config;
  // `external_url` is left unset: external mode alone does not cause a connection attempt, which
  // the missing failure line below confirms.
  config.mode = DbMode::external;
  auto database = Database::try_init(config, data_dir);
  ASSERT_TRUE(database) << database.error();
  EXPECT_EQ(database->path, (data_dir / "kestrune.db").string());
  EXPECT_TRUE(std::filesystem::is_directory(data_dir / "kestrune.db"));
  EXPECT_TRUE(std::filesystem::is_directory(data_dir / "kestrune_memory.db"));
  EXPECT_FALSE(log.contains("External DB connection failed"));
  // Compares the complete list for this target, so any additional line logged there, such as a
  // fallback warning, fails the test.
  EXPECT_EQ(log.texts("kestrune_lib"), std::vector<std::string>{"SurrealDB initialized successfully"});
  EXPECT_EQ(rows(*database->registry, "RETURN [session::ns(), session::db()];"),
            (std::vector<json>{"kestrune", "registry"}));
  EXPECT_EQ(rows(*database->memory, "RETURN session::db();"), std::vector<json>{"memory"});
}

TEST(DatabaseInit, FileStoresKeepTheirDataAcrossOpens) {
  TempFolder folder;
  {
    // The inner block destroys the first database before the second open. RocksDB lets one holder
    // open a folder at a time, so without the block the reopening would meet the lock of the
    // first.
    auto database = db_open_embedded(folder.path());
    ASSERT_TRUE(database) << database.error();
    rows(*database->memory, "CREATE component SET name = 'button', code = '<b/>';");
  }
  auto reopened = db_open_embedded(folder.path());
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(rows(*reopened->memory, "SELECT VALUE name FROM component;"), std::vector<json>{"button"});
}

TEST(DatabaseInit, UnreachableExternalServerFallsBackToTheFileStores) {
  TempFolder folder;
  LogCapture log;
  auto database = Database::try_init(external(closed_port_address()), folder.path());
  ASSERT_TRUE(database) << database.error();
  // The path tells which store was really opened: a file path here, ":memory:" or "external:" plus
  // the address in other cases.
  EXPECT_EQ(database->path, (folder.path() / "kestrune.db").string());
  auto lines = log.texts("kestrune_lib");
  // Asserted before indexing. The order matters as well: the failed connection is reported first,
  // then the success of the file stores.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("External DB connection failed: Connect failed: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", falling back to embedded")) << lines[0];
  EXPECT_EQ(lines[1], "SurrealDB initialized successfully");
}

TEST(DatabaseInit, StoresHeldByAnotherInstanceFallBackToMemory) {
  TempFolder folder;
  // A separate host process opens the same folder first and so holds its RocksDB lock while
  // try_init runs.
  auto other = surreal::start_host_process(surreal::engine_host_command("rocksdb:" + (folder.path() / "kestrune.db").string()));
  ASSERT_TRUE(other) << other.error();
  char header[13];  // its word that store 1 is open
  // The read blocks until the host has reported. Without this wait try_init could reach the folder
  // first, take the lock itself and never fall back.
  ASSERT_EQ(::read(other->from_child, header, sizeof header), 13);
  LogCapture log;
  auto database = Database::try_init(DbConfig{}, folder.path());
  // Stopped as soon as try_init has returned and before the first assertion on its result, since a
  // failing ASSERT leaves the test at once and would keep the process running.
  surreal::stop_host_process(*other, std::chrono::seconds(5));
  ASSERT_TRUE(database) << database.error();
  EXPECT_EQ(database->path, ":memory:");
  auto lines = log.lines();
  std::vector<std::pair<spdlog::level::level_enum, std::string>> main_lines;
  for (const auto& line : lines) {
    // Other targets log during the same attempt. Only lines of the main target are kept, with
    // their levels, so the count and order below do not depend on the rest.
    if (line.target == "kestrune_lib") main_lines.emplace_back(line.level, line.text);
  }
  ASSERT_EQ(main_lines.size(), 2u);
  // The failed file store is an error, while carrying on in memory is a warning, as the data will
  // be lost at the end of the session.
  EXPECT_EQ(main_lines[0].first, spdlog::level::err);
  EXPECT_TRUE(main_lines[0].second.starts_with("SurrealDB RocksDB init failed (DB may be locked by another instance): "));
  EXPECT_NE(main_lines[0].second.find("lock"), std::string::npos) << main_lines[0].second;
  EXPECT_EQ(main_lines[1].first, spdlog::level::warn);
  EXPECT_EQ(main_lines[1].second,
            "Falling back to in-memory SurrealDB \xE2\x80\x94 code graph data will not persist this session");
  EXPECT_TRUE(log.contains("SurrealDB connected (in-memory fallback)"));
}

TEST(DatabaseInit, NothingOpensGivesTheFatalMessageWithAllThreeErrors) {
  TempFolder folder;
  ::setenv("KESTRUNE_NODE", "/nonexistent/node", 1);
  LogCapture log;
  // KESTRUNE_NODE names a program that does not exist, so no engine host can start and every
  // attempt fails alike. The variable is removed right after this call, ahead of the assertions,
  // so that an early return cannot pass it on to later tests.
  auto database = Database::try_init(DbConfig{}, folder.path());
  ::unsetenv("KESTRUNE_NODE");
  ASSERT_FALSE(database);
  const std::string error = "cannot start the engine host (/nonexistent/node): No such file or directory";
  // The file store and both in-memory attempts hit the same cause, so the same error text appears
  // three times, once under each label.
  EXPECT_EQ(database.error(), "SurrealDB completely unavailable after 3 attempts: RocksDB=" + error + ", Mem1=" + error +
                                  ", Mem2=" + error);
  auto lines = log.texts("kestrune_lib");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Final memory DB attempt failed: " + error);
}

TEST(DatabaseInit, InMemoryStoresAreIndependent) {
  auto first = db_connect_memory();
  auto second = db_connect_memory();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path, ":memory:");
  rows(*first->memory, "CREATE component SET name = 'a', code = 'x';");
  // The query has to succeed and give no rows: the table is defined in the second store, but the
  // record created in the first is not visible there.
  EXPECT_TRUE(rows(*second->memory, "SELECT * FROM component;").empty());
}

TEST(DatabaseInit, BothFileStoresAnswerThroughOneHostThatRestartsForBoth) {
  TempFolder folder;
  auto database = db_open_embedded(folder.path());
  ASSERT_TRUE(database) << database.error();
  // One record goes into each store, so that the checks after the restart can tell whether each
  // client got its own data back.
  rows(*database->registry, "CREATE project SET name = 'p', path = '/p', db_name = 'p';");
  rows(*database->memory, "CREATE component SET name = 'kept', code = 'x';");
  // The size check below guards front(), which is undefined on an empty list, and shows that two
  // open stores share a single process. SIGKILL cannot be caught, so the host gets no chance to
  // shut down in order.
  const auto hosts = testing::engine_hosts();
  ASSERT_EQ(hosts.size(), 1u);

  ::kill(hosts.front(), SIGKILL);
  for (const auto& client : {database->registry, database->memory}) {
    // Each client is waited for separately. Querying before the restart is complete would test the
    // gap instead of the recovered state.
    ASSERT_TRUE(client->wait_until_restarted(1, std::chrono::seconds(60)));
  }
  // Both clients lost the same host, yet there must be one replacement and not one for each
  // client.
  EXPECT_EQ(testing::engine_hosts().size(), 1u);
  // Both stores were opened again from their files, each on its own database.
  EXPECT_EQ(rows(*database->registry, "SELECT VALUE name FROM project;"), std::vector<json>{"p"});
  EXPECT_EQ(rows(*database->memory, "SELECT VALUE name FROM component;"), std::vector<json>{"kept"});
  // The session's choice of database has to be restored too; otherwise the queries after a restart
  // could run against the wrong one.
  EXPECT_EQ(rows(*database->memory, "RETURN session::db();"), std::vector<json>{"memory"});
}

// An in-memory store comes back empty from a restarted host: its schema is defined again before
// anything else reaches it, each time the host dies.
TEST(DatabaseInit, InMemoryStoresGetTheirSchemaBackAfterEachRestart) {
  auto database = db_connect_memory();
  ASSERT_TRUE(database) << database.error();
  // INFO FOR DB lists the definitions of the current database. Taken before any restart, these
  // snapshots are what each restarted store must equal.
  const auto registry_schema = rows(*database->registry, "INFO FOR DB;");
  const auto memory_schema = rows(*database->memory, "INFO FOR DB;");
  ASSERT_FALSE(memory_schema.empty());
  for (std::uint64_t restart = 1; restart <= 2; ++restart) {
    // Looked up again in every round, because the process killed in the round before has been
    // replaced by one with another id.
    const auto hosts = testing::engine_hosts();
    ASSERT_EQ(hosts.size(), 1u);
    ::kill(hosts.front(), SIGKILL);
    for (const auto& client : {database->registry, database->memory}) {
      // The count adds up over the client's life: the first round waits for 1 and the second for
      // 2. Waiting for 1 again would return at once.
      ASSERT_TRUE(client->wait_until_restarted(restart, std::chrono::seconds(60))) << "restart " << restart;
    }
    EXPECT_EQ(rows(*database->registry, "INFO FOR DB;"), registry_schema) << "restart " << restart;
    EXPECT_EQ(rows(*database->memory, "INFO FOR DB;"), memory_schema) << "restart " << restart;
  }
}

// Each test gets its own fixture object and with it its own listener. SetUp connects without
// signing in and creates a root user and a namespace user, which the sign-in cases then rely on.
class ExternalServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(listener.port(), 0);
    auto admin = surreal::Client::connect(listener.address(), std::chrono::seconds(10));
    ASSERT_TRUE(admin) << admin.error().message;
    // The namespace must be selected first, since DEFINE USER ... ON NAMESPACE applies to the one
    // in use. No database is needed for it.
    ASSERT_TRUE((*admin)->use("kestrune", std::nullopt));
    auto defined = (*admin)->query(
        "DEFINE USER IF NOT EXISTS admin ON ROOT PASSWORD 'root-pw' ROLES OWNER;"
        "DEFINE USER IF NOT EXISTS team ON NAMESPACE PASSWORD 'team-pw' ROLES OWNER;");
    // A query can succeed as a whole while one of its statements fails, so both statement results
    // are checked, and only after `defined` is known to hold a value.
    ASSERT_TRUE(defined && defined->at(0).ok && defined->at(1).ok);
  }
  EngineListener listener;
};

TEST_F(ExternalServer, ConnectsBothClientsWithTheDefaultNamespace) {
  TempFolder folder;
  LogCapture log;
  auto database = Database::try_init(external(listener.address()), folder.path());
  ASSERT_TRUE(database) << database.error();
  EXPECT_EQ(database->path, "external:" + listener.address());
  EXPECT_EQ(rows(*database->registry, "RETURN [session::ns(), session::db()];"),
            (std::vector<json>{"kestrune", "registry"}));
  EXPECT_EQ(rows(*database->memory, "RETURN [session::ns(), session::db()];"), (std::vector<json>{"kestrune", "memory"}));
  EXPECT_EQ(log.texts("kestrune_lib::db").front(), "Connecting to external SurrealDB at " + listener.address());
  EXPECT_EQ(log.texts("kestrune_lib::db").back(), "SurrealDB connected externally to " + listener.address());
  EXPECT_EQ(log.texts("kestrune_lib"), std::vector<std::string>{"SurrealDB connected externally to " + listener.address()});
  // After a successful external connection nothing may be created in the data folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "kestrune.db"));
}

TEST_F(ExternalServer, SignInKinds) {
  struct Case {
    const char* name;
    ExternalAuth auth;
    // Empty means that the sign-in must succeed; otherwise the error has to start with this text.
    std::optional<std::string> error_start;
  };
  const Case cases[] = {
      {"none", AuthNone{}, std::nullopt},
      {"root user", AuthCredentials{"admin", "root-pw"}, std::nullopt},
      {"namespace user", AuthCredentials{"team", "team-pw"}, std::nullopt},
      {"wrong password", AuthCredentials{"team", "nope"}, "Auth failed: There was a problem with authentication"},
      {"bad token", AuthJwt{"not-a-token"}, "Auth failed: "},
  };
  // AuthCredentials holds just a name and a password. "admin" is defined on the root and "team"
  // only on the namespace, so both levels have to be accepted from the same two fields.
  for (const Case& c : cases) {
    // The address is passed with a trailing slash, which must not prevent the connection and is
    // kept unchanged in `path`.
    auto database = db_connect_external(listener.address() + "/", "kestrune", c.auth);
    if (!c.error_start) {
      ASSERT_TRUE(database) << c.name << ": " << database.error();
      EXPECT_EQ(database->path, "external:" + listener.address() + "/") << c.name;
    } else {
      ASSERT_FALSE(database) << c.name;
      EXPECT_TRUE(database.error().starts_with(*c.error_start)) << c.name << ": " << database.error();
    }
  }
  // A token issued by the server signs in.
  auto client = surreal::Client::connect(listener.address(), std::chrono::seconds(10));
  ASSERT_TRUE(client);
  surreal::Credentials root;
  root.user = "admin";
  root.pass = "root-pw";
  auto token = (*client)->signin(root);
  // The token is tested before it is dereferenced, and an empty one would make the sign-in below
  // meaningless.
  ASSERT_TRUE(token && !token->empty());
  EXPECT_TRUE(db_connect_external(listener.address(), "kestrune", AuthJwt{*token}));
}

TEST(DatabaseExternal, SilentServerTimesOutTheFirstStep) {
  SilentServer server;
  // steady_clock never jumps when the system time is changed, so the measured wait can be trusted.
  const auto started = std::chrono::steady_clock::now();
  auto database = db_connect_external(server.address(), "kestrune", AuthNone{});
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), "Connection timed out after 10s");
  // One second below the limit of 10 leaves room for timer differences, yet still proves that the
  // call waited and did not fail at once.
  EXPECT_GE(waited, std::chrono::seconds(9));
}

TEST(DatabaseHandleTest, DroppingADatabaseClosesBothClients) {
  auto database = db_connect_memory();
  ASSERT_TRUE(database);
  // These copies keep the clients alive after the database is gone. They must nevertheless report
  // closed, so dropping a Database closes them actively and does not just release its references.
  auto registry = database->registry;
  auto memory = database->memory;
  { Database dropped = std::move(*database); }
  EXPECT_TRUE(registry->closed());
  EXPECT_TRUE(memory->closed());
}

TEST(DatabaseHandleTest, LockTimesOutWhileHeldAndReplacementIsSeenByEveryHolder) {
  auto first = db_connect_memory();
  ASSERT_TRUE(first);
  auto old_registry = first->registry;
  auto handle = std::make_shared<DatabaseHandle>(std::move(*first));
  {
    auto held = handle->lock();
    // std::launch::async forces a second thread. A deferred call would run inside get() on this
    // thread, which already holds the lock.
    auto waited = std::async(std::launch::async, [&] { return handle->try_lock_for(std::chrono::milliseconds(50)).has_value(); });
    // get() waits for the answer while `held` is still alive. The block then ends and frees the
    // lock, which the replacement below needs.
    EXPECT_FALSE(waited.get());
  }
  auto second = db_connect_memory();
  ASSERT_TRUE(second);
  // Copied before the database is moved into the handle, because `second` no longer holds it
  // afterwards.
  auto new_registry = second->registry;
  // The temporary lock lasts to the end of this statement, so the handle is free again when it is
  // locked below. Replacing also drops the old database, which closes its clients.
  handle->lock().replace(std::move(*second));
  EXPECT_TRUE(old_registry->closed());
  EXPECT_EQ(handle->lock()->registry, new_registry);
}

}  // namespace
}  // namespace kestrune::db
