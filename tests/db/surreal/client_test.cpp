// The client against the real engine, in memory and on RocksDB, through the engine host.
#include "db/surreal/client.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <future>

#include "db/support/engine_hosts.h"
#include "db/support/engine_listener.h"
#include "db/support/log_capture.h"
#include "db/surreal/host_process.h"

namespace kestrune::db::surreal {
namespace {

using testing::engine_hosts;
using testing::TempFolder;

// Drives the client through the real engine, from connecting to closing. Helper open() connects,
// selects namespace kestrune and database test, and returns a null pointer when connecting fails,
// so a test asserts the pointer before its first call. Helper single() runs a text and hands back
// the first statement's result for comparison. Tests that need whole responses, error kinds or
// time limits call the client directly. The last tests add a store on disk and engine host
// processes that are started or killed on purpose.
std::shared_ptr<Client> open(std::string_view address = "mem://") {
  auto client = Client::connect(address, std::chrono::seconds(60));
  EXPECT_TRUE(client) << (client ? "" : client.error().message);
  if (!client) return nullptr;
  EXPECT_TRUE((*client)->use("kestrune", "test"));
  return *client;
}

// Failures are recorded with EXPECT, so the test goes on with a default Value or the failed
// statement's result. In a text of several statements only the first result is looked at: "DEFINE
// TABLE note; CREATE note:1" returns the answer of the DEFINE.
Value single(const std::shared_ptr<Client>& client, std::string_view text, Object variables = {}) {
  auto response = client->query(text, std::move(variables));
  EXPECT_TRUE(response) << (response ? "" : response.error().message);
  if (!response || response->empty()) return Value{};
  EXPECT_TRUE(response->front().ok) << response->front().error;
  return response->front().result;
}

TEST(SurrealClient, BoundVariablesComeBackWithTheirKinds) {
  auto client = open();
  ASSERT_TRUE(client);
  struct Case {
    const char* name;
    Value bound;
  };
  const Case cases[] = {
      {"text", Value("it's \\ 'quoted'")},
      {"integer", Value(std::int64_t{-42})},
      {"float", Value(2.5)},
      {"boolean", Value(true)},
      {"null", Value(Null{})},
      {"decimal", Value(Decimal{"12.5"})},
      {"uuid", Value(*Uuid::parse("0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a"))},
      {"datetime", Value(Datetime{1748772000, 120000000})},
      {"duration", Value(Duration{90, 5})},
      {"record id", Value(RecordId{"person", Value(std::int64_t{42})})},
      {"array record id", Value(RecordId{"activity", Value(Array{Value("chat"), Value("s1")})})},
      {"list", Value(Array{Value(1), Value("two")})},
      {"object", Value(Object{{"a", Value(1)}, {"b", Value(Array{})}})},
      {"bytes", Value(Bytes{{0, 1, 255}})},
  };
  for (const Case& c : cases) {
    // The value travels as a variable beside the query text, so the quotes and the backslash of
    // the first case need no escaping.
    EXPECT_EQ(single(client, "RETURN $value", {{"value", c.bound}}), c.bound) << c.name;
  }
  // NONE is no value at all: the statement returns nothing.
  auto none = client->query("RETURN $value", {{"value", None{}}});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->front().result.is<None>());
}

TEST(SurrealClient, QueryAnswersOneResultPerStatementAndKeepsErrorsApart) {
  auto client = open();
  ASSERT_TRUE(client);
  auto response = client->query(
      "DEFINE TABLE person SCHEMAFULL; DEFINE FIELD age ON person TYPE int;"
      "CREATE person:1 SET age = 'old'; CREATE person:2 SET age = 7; SELECT * FROM person;");
  ASSERT_TRUE(response) << response.error().message;
  // One entry per statement, in order: 0 and 1 are the DEFINEs, 2 and 3 the CREATEs, 4 the SELECT.
  ASSERT_EQ(response->size(), 5u);
  // 'old' is no int, so this CREATE fails. The failure marks its own entry only: the call as a
  // whole succeeds and the statements after it still run.
  EXPECT_FALSE((*response)[2].ok);
  EXPECT_NE((*response)[2].error.find("age"), std::string::npos) << (*response)[2].error;
  EXPECT_TRUE((*response)[3].ok);
  const auto* rows = (*response)[4].result.get_if<Array>();
  ASSERT_TRUE(rows);
  // The refused person:1 was not stored, which leaves person:2 as the only row.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(*rows->front().member("id"), Value(RecordId{"person", Value(std::int64_t{2})}));

  auto syntax = client->query("SELEC nothing");
  // A text that cannot be parsed has no statements to answer for, so the error is that of the call
  // and not of an entry.
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().kind, Error::Kind::Server);
  EXPECT_NE(syntax.error().message.find("Parse error"), std::string::npos) << syntax.error().message;
}

TEST(SurrealClient, RecordMethods) {
  auto client = open();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->query("DEFINE TABLE person SCHEMALESS; DEFINE TABLE knows TYPE RELATION;"));
  const RecordId ada{"person", Value("ada")};
  const RecordId bob{"person", Value("bob")};

  auto created = client->create(ada, Object{{"name", Value("Ada")}});
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(*created->member("name"), Value("Ada"));
  ASSERT_TRUE(client->create(bob, Object{{"name", Value("Bob")}}));

  auto updated = client->update(ada, Object{{"name", Value("Ada L.")}});
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(*updated->member("name"), Value("Ada L."));

  // No record cy exists yet, so the upsert has to create it; the count of five below relies on
  // that.
  auto upserted = client->upsert(RecordId{"person", Value("cy")}, Object{{"name", Value("Cy")}});
  ASSERT_TRUE(upserted) << upserted.error().message;

  auto related = client->relate(ada, Table{"knows"}, bob, Object{{"since", Value(2020)}});
  ASSERT_TRUE(related) << related.error().message;

  auto inserted = client->insert(Table{"person"}, Array{Object{{"name", Value("D")}}, Object{{"name", Value("E")}}});
  ASSERT_TRUE(inserted) << inserted.error().message;
  ASSERT_TRUE(inserted->is<Array>());
  EXPECT_EQ(inserted->get_if<Array>()->size(), 2u);

  auto selected = client->select(Table{"person"});
  ASSERT_TRUE(selected);
  // ada, bob, cy and the two inserted records make five; the edge lives in its own table, knows.
  EXPECT_EQ(selected->get_if<Array>()->size(), 5u);

  EXPECT_EQ(single(client, "SELECT VALUE since FROM knows"), Value(Array{Value(2020)}));

  // Deleting a record also deletes its edges.
  ASSERT_TRUE(client->remove(bob));
  // The edge ran from ada to bob, so it went with bob although nothing removed it by name.
  EXPECT_EQ(single(client, "SELECT VALUE since FROM knows"), Value(Array{}));
  auto gone = client->select(bob);
  ASSERT_TRUE(gone);
  // Selecting a record that does not exist succeeds with None; it is not an error.
  EXPECT_TRUE(gone->is<None>());


  auto version = client->version();
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->starts_with("surrealdb-")) << *version;
  EXPECT_TRUE(client->ping());
}

TEST(SurrealClient, LetAndUnsetSetSessionVariables) {
  auto client = open();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->let("limit", Value(3)));
  EXPECT_EQ(single(client, "RETURN $limit"), Value(3));
  ASSERT_TRUE(client->unset("limit"));
  // A variable that is not set reads as NONE instead of failing the query.
  EXPECT_TRUE(single(client, "RETURN $limit").is<None>());
}

TEST(SurrealClient, SigninWithUnknownUserIsRefusedByTheEngine) {
  auto client = open();
  ASSERT_TRUE(client);
  Credentials credentials;
  credentials.user = "nobody";
  credentials.pass = "wrong";
  auto refused = client->signin(credentials);
  ASSERT_FALSE(refused);
  // Kind Server marks a refusal that the engine itself sent, as opposed to a lost connection or a
  // closed client.
  EXPECT_EQ(refused.error().kind, Error::Kind::Server);
  EXPECT_EQ(refused.error().message, "There was a problem with authentication");
  EXPECT_FALSE(client->authenticate("not.a.token"));
  // The two refusals leave the connection working, so this call on the same client still succeeds.
  EXPECT_TRUE(client->invalidate());
}

TEST(SurrealClient, ManyRequestsInFlightAtOnce) {
  auto client = open();
  ASSERT_TRUE(client);
  // Declared after client and so destroyed before it. A future from std::async waits for its
  // thread when destroyed, so the threads cannot outlive the pointer they capture by reference,
  // even if an assertion ends the test early.
  std::vector<std::future<std::expected<QueryResponse, Error>>> answers;
  for (int i = 0; i < 64; ++i) {
    answers.push_back(std::async(std::launch::async, [&client, i] {
      // Odd requests sleep first, so answers can arrive in another order than the requests were
      // sent. Each must still reach the caller that asked.
      return client->query(i % 2 ? "SLEEP 20ms; RETURN $n" : "RETURN $n", {{"n", Value(i)}});
    }));
  }
  for (int i = 0; i < 64; ++i) {
    auto response = answers[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(response) << response.error().message;
    // The last result is compared because odd requests have two: for i = 3 the SLEEP answers first
    // and 3 comes last, while i = 4 has the single result 4.
    EXPECT_EQ(response->back().result, Value(i));
  }
}

TEST(SurrealClient, CallTimeOutLeavesTheClientUsable) {
  auto client = open();
  ASSERT_TRUE(client);
  // The limit of 100 ms runs out long before the 2 s sleep ends, so the call returns without its
  // answer.
  auto slow = client->query("SLEEP 2s", {}, CallOptions{std::chrono::milliseconds(100)});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, Error::Kind::TimedOut);
  // The abandoned SLEEP may still be answered later; that answer must not be taken for this one.
  EXPECT_EQ(single(client, "RETURN 1"), Value(1));
}

TEST(SurrealClient, SeparateMemoryClientsHaveSeparateStores) {
  auto first = open();
  auto second = open();
  ASSERT_TRUE(first && second);
  single(first, "DEFINE TABLE thing; CREATE thing:1");
  // The table is defined here too, so that the SELECT finds an empty table and does not fail on an
  // unknown one.
  single(second, "DEFINE TABLE thing");
  EXPECT_EQ(single(second, "SELECT * FROM thing"), Value(Array{}));
}

TEST(SurrealClient, UnusableAddressesAreRefused) {
  for (const char* address : {"http://127.0.0.1:8000", "bogus", "ws://", "wss://host:port"}) {
    auto client = Client::connect(address, std::chrono::seconds(5));
    ASSERT_FALSE(client) << address;
    EXPECT_EQ(client.error().kind, Error::Kind::Connection) << address;
  }
}

TEST(SurrealClient, ClosedClientFailsCalls) {
  auto client = open();
  ASSERT_TRUE(client);
  client->close();
  // Closing twice must be harmless.
  client->close();
  auto after = client->query("RETURN 1");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, Error::Kind::Closed);
}

TEST(SurrealClient, FileStorePersistsAndIsSharedWithinTheProcess) {
  // Declared before the clients, so the folder object outlives them.
  TempFolder folder;
  const std::string address = "rocksdb:" + (folder.path() / "store.db").string();
  {
    // Both clients live in this block only, so the client opened after it has to find the note in
    // the stored files.
    auto writer = open(address);
    ASSERT_TRUE(writer);
    single(writer, "DEFINE TABLE note; CREATE note:1 SET text = $text", {{"text", Value("kept")}});
    // A second client of the same store in this process shares its host.
    auto reader = open(address);
    ASSERT_TRUE(reader);
    EXPECT_EQ(single(reader, "SELECT VALUE text FROM note"), Value(Array{Value("kept")}));
    // Each client keeps its own selection.
    ASSERT_TRUE(reader->use("kestrune", "other"));
    single(reader, "DEFINE TABLE note");
    EXPECT_EQ(single(writer, "SELECT VALUE text FROM note"), Value(Array{Value("kept")}));
    // Database other has its own note table, so the row written in database test does not show.
    EXPECT_EQ(single(reader, "SELECT VALUE text FROM note"), Value(Array{}));
  }
  auto reopened = open(address);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(single(reopened, "SELECT VALUE text FROM note"), Value(Array{Value("kept")}));
}

TEST(SurrealClient, FileStoreHeldByAnotherProcessIsReported) {
  TempFolder folder;
  const std::string address = "rocksdb:" + (folder.path() / "store.db").string();
  auto other = start_host_process(engine_host_command(address));
  ASSERT_TRUE(other) << other.error();
  char header[13];  // its word that store 1 is open
  // The read blocks until the other process reports, so the connect below comes second. Without it
  // either side could get the store first.
  ASSERT_EQ(::read(other->from_child, header, sizeof header), 13);  // its store is open
  ASSERT_EQ(header[0], 4);
  auto client = Client::connect(address, std::chrono::seconds(60));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, Error::Kind::Connection);
  EXPECT_NE(client.error().message.find("lock"), std::string::npos) << client.error().message;
  stop_host_process(*other, std::chrono::seconds(5));
}

TEST(SurrealClient, DeadEngineHostIsRestartedEachTimeWithTheSessionRestored) {
  // Hosts that already run are noted, so that own_host() counts only the one this test starts.
  const auto before = engine_hosts();
  auto own_host = [&] {
    auto hosts = engine_hosts();
    std::erase_if(hosts, [&](pid_t pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
    EXPECT_EQ(hosts.size(), 1u);
    // The 0 stops the test at the check before kill(), where pid 0 would signal the test's whole
    // process group.
    return hosts.empty() ? pid_t{0} : hosts.front();
  };
  auto client = open();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->let("greeting", Value("hello")));
  EXPECT_TRUE(client->connected());

  // The count goes on over the client's life: the third kill waits for restart 3, so an earlier
  // restart cannot satisfy the wait.
  for (std::uint64_t death = 1; death <= 3; ++death) {
    const pid_t host = own_host();
    ASSERT_GT(host, 0);
    ::kill(host, SIGKILL);
    // The restarted host has the same selection and variables.
    ASSERT_TRUE(client->wait_until_restarted(death, std::chrono::seconds(60))) << "death " << death;
    EXPECT_TRUE(client->connected());
    auto answer = client->query("RETURN [session::ns(), session::db(), $greeting]");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->front().result, Value(Array{Value("kestrune"), Value("test"), Value("hello")}));
    // A different pid shows that the answer came from a new process.
    EXPECT_NE(own_host(), host);
  }
}

}  // namespace
}  // namespace kestrune::db::surreal
