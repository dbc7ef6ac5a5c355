// The compute commands through a headless application: the key exchanged at a loopback maker
// service, the cached "list" authorization on a clock the test drives, the compute endpoint's
// paths, bodies and error texts.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/area_shell.h"
#include "commands/compute/compute_client.h"
#include "commands/compute/compute_command_table.h"
#include "commands/compute/compute_records.h"
#include "fakes/fake_server.h"
#include "records/records.h"
#include "support/scoped_env.h"

namespace kestrune::commands::compute {
namespace {

using nlohmann::json;

// Builds the exchange's answer. `expires` is pasted in as raw JSON, so a test can pass 3600,
// "3600" with its quotes, or 3.6e3 and have exactly that decoded; an empty string leaves the key
// out.
std::string grant(const std::string& compute_url, const std::string& expires = "3600") {
  std::string body = R"({"token":"ctok-3141","userToken":"utok-2718","computeUrl":")" + compute_url + "\"";
  if (!expires.empty()) body += R"(,"expiresIn":)" + expires;
  return body + "}";
}

// A headless application wired to one fake server that plays both the exchange and the compute
// endpoint. The settings and the authorization cache live outside this object, so they are reset
// at both ends of its life; otherwise an authorization from one test could serve the next and
// upset its count of exchanges.
struct ComputeApp {
  ComputeApp() {
    env.set("KESTRUNE_TRELLION_AI_BASE_URL", server.base_url());
    reset_compute_auth_cache();
    ComputeSettings settings;
    // The clock stands still until `advance` moves it, so expiry never depends on how fast a test
    // runs. The function captures this object and reads `elapsed`, which ties the settings to the
    // object's lifetime.
    settings.monotonic_now = [this] { return MonoTime{} + std::chrono::seconds(10'000) + elapsed.load(); };
    settings.request_timeout = std::chrono::seconds(5);
    set_compute_settings(std::move(settings));
    app = testing::make_area_shell({kCommands});
    app.state->tai_api_key->set("tai-key");
    // The authorization that tests get by default. A test registers the same route again to
    // replace it.
    server.on("POST", "/compute/authorize", fakes::Reply::json(200, grant(compute_url())));
  }
  // Runs before the members are destroyed, so the clock function that points into this object is
  // replaced while `elapsed` still exists.
  ~ComputeApp() {
    set_compute_settings(ComputeSettings{});
    reset_compute_auth_cache();
  }
  // The `/c` prefix keeps the endpoint's paths apart from the exchange's on the shared server, and
  // shows that requests go to the address the exchange handed out.
  std::string compute_url() const { return server.base_url() + "/c"; }
  // Counts from the start of the fake's log, so the tests compare running totals: an unchanged
  // number means that the cached authorization was used.
  std::size_t exchanges() const { return server.requests_to("POST", "/compute/authorize").size(); }
  shell::Reply invoke(std::string_view command, json payload = json::object()) {
    return app.invoke(command, std::move(payload));
  }
  // An atomic duration has no add operation, hence the separate load and store. That is enough
  // while the test body is the one place that moves the clock.
  void advance(std::chrono::seconds by) { elapsed = elapsed.load() + by; }

  fakes::FakeServer server;
  testing::ScopedEnv env;
  testing::AreaShell app;
  std::atomic<std::chrono::seconds> elapsed{std::chrono::seconds(0)};
};

// Gives an error text the form it has in a reply, a quoted JSON string, so that it can be compared
// with the raw reply.
std::string text(const std::string& value) { return json(value).dump(); }

TEST(ComputeAuthCache, LifetimeFromExpiresInLessTheMargin) {
  struct Case {
    std::string expires_in;  // as written in the answer; empty: absent
    long usable_secs;        // how long the cached authorization serves reads (the largest is held at a century)
  };
  // The margin is 30 seconds: 3600 gives 3570, and 30 or 0 gives nothing to reuse. A value that is
  // absent, negative, a string, or written with a fraction or exponent counts as 300 seconds,
  // hence 270. The largest one is held at 100 × 365 × 86400 = 3,153,600,000 seconds, less the
  // margin, which keeps the sum with the clock in range.
  const Case cases[] = {{"3600", 3570}, {"30", 0}, {"0", 0}, {"", 270}, {"-5", 270},
                        {"\"3600\"", 270}, {"3600.0", 270}, {"3.6e3", 270}, {"18446744073709551615", 3'153'599'970}};
  for (const auto& c : cases) {
    // A fresh application for each row empties the cache and puts the clock back to its start.
    ComputeApp compute;
    compute.server.on("POST", "/compute/authorize", fakes::Reply::json(200, grant(compute.compute_url(), c.expires_in)));
    compute.server.on("GET", "/c/compute/instances", fakes::Reply::json(200, R"({"instances":[{"id":"i-1"}]})"));
    // The first read works even when the lifetime is 0: an authorization serves the call that
    // fetched it, whether or not it can be reused.
    EXPECT_EQ(compute.invoke("compute_list_instances").json, R"([{"id":"i-1"}])") << c.expires_in;
    EXPECT_EQ(compute.exchanges(), 1u) << c.expires_in;
    // With nothing usable, the second read must ask again at the very same instant, so the clock
    // is not moved.
    if (c.usable_secs > 0) {
      compute.advance(std::chrono::seconds(c.usable_secs - 1));
      (void)compute.invoke("compute_list_instances");
      EXPECT_EQ(compute.exchanges(), 1u) << c.expires_in << " is still valid a second before its end";
      // The end itself is already too late: for 3600, a read at 3569 seconds uses the cache and
      // one at 3570 asks again.
      compute.advance(std::chrono::seconds(1));
    }
    (void)compute.invoke("compute_list_instances");
    EXPECT_EQ(compute.exchanges(), 2u) << c.expires_in << " has expired";
  }
}

TEST(ComputeAuthCache, ReadsShareOneAuthorizationAndChangesAskAgain) {
  ComputeApp compute;
  // An object where the list of instances belongs is answered as an empty list, not as an error.
  compute.server.on("GET", "/c/compute/instances", fakes::Reply::json(200, R"({"instances":{}})"));
  compute.server.on("GET", "/c/compute/templates", fakes::Reply::json(200, R"({"templates":[]})"));
  compute.server.on("POST", "/c/compute/provision", fakes::Reply::json(200, R"({"instanceId":"i-9"})"));
  EXPECT_EQ(compute.invoke("compute_list_instances").json, "[]");
  EXPECT_EQ(compute.invoke("compute_templates").json, "[]");
  EXPECT_EQ(compute.exchanges(), 1u);
  // A change fetches an authorization of its own although a valid "list" one is cached, because
  // the exchange is told which action it is for.
  EXPECT_EQ(compute.invoke("compute_provision", {{"request", {{"template", "t-gpu"}}}}).json, R"({"instanceId":"i-9"})");
  EXPECT_EQ(compute.exchanges(), 2u);
  (void)compute.invoke("compute_templates");
  EXPECT_EQ(compute.exchanges(), 2u) << "the provision's authorization was not cached";

  const auto exchanges = compute.server.requests_to("POST", "/compute/authorize");
  // The log keeps the order of arrival: the read's exchange first, then the provision's, whose
  // `templateId` is the request's `template`.
  EXPECT_EQ(exchanges[0].body, R"({"action":"list"})");
  EXPECT_EQ(exchanges[0].header("Authorization"), "Bearer tai-key");
  EXPECT_EQ(exchanges[1].body, R"({"action":"provision","templateId":"t-gpu"})");
  const auto read = compute.server.requests_to("GET", "/c/compute/templates");
  ASSERT_FALSE(read.empty());
  // The managed key goes to the exchange. The compute endpoint gets the two tokens from the
  // exchange's answer instead, one as the bearer and one in its own header.
  EXPECT_EQ(read[0].header("Authorization"), "Bearer ctok-3141");
  EXPECT_EQ(read[0].header("X-User-Token"), "utok-2718");
}

TEST(ComputeAuthCache, AChangedOrClearedKeyIsNeverServedTheOldAuthorization) {
  ComputeApp compute;
  compute.server.on("GET", "/c/compute/instances", fakes::Reply::json(200, R"({"instances":[]})"));
  (void)compute.invoke("compute_list_instances");
  // The clock has not moved, so the second exchange is due to the new key alone.
  compute.app.state->tai_api_key->set("other-key");
  (void)compute.invoke("compute_list_instances");
  EXPECT_EQ(compute.exchanges(), 2u);
  EXPECT_EQ(compute.server.requests_to("POST", "/compute/authorize")[1].header("Authorization"), "Bearer other-key");
  (void)compute.invoke("compute_list_instances");
  EXPECT_EQ(compute.exchanges(), 2u) << "the new key's authorization is cached in turn";

  // No key and an empty key are different states. Without one, both a read and a change stop
  // before sending anything, even though an authorization for the previous key is still cached and
  // in date.
  compute.app.state->tai_api_key->set(std::nullopt);
  const std::string no_key = text("Trellion AI key not set \u2014 configure managed subscription first");
  EXPECT_EQ(compute.invoke("compute_list_instances").json, no_key);
  EXPECT_EQ(compute.invoke("compute_teardown", {{"instanceId", "i-1"}}).json, no_key);
  EXPECT_EQ(compute.exchanges(), 2u);
  EXPECT_EQ(compute.server.requests_to("GET", "/c/compute/instances").size(), 3u) << "nothing left the machine";

  compute.app.state->tai_api_key->set("");
  (void)compute.invoke("compute_list_instances");
  // An empty key is still sent; the fake's header parser drops the blank after "Bearer".
  EXPECT_EQ(compute.exchanges(), 3u);
  EXPECT_EQ(compute.server.requests_to("POST", "/compute/authorize").back().header("Authorization"), "Bearer");
}

TEST(ComputeExchange, ErrorTexts) {
  struct Case {
    fakes::Reply reply;
    std::string error_prefix;
  };
  // The three fields must be strings: a `userToken` of 7 is reported as missing, just like an
  // absent one. For the array, where none can be found, `token` is the one named.
  const Case cases[] = {
      {fakes::Reply::json(401, R"({"error":"invalid key"})"), "Auth error 401: invalid key"},
      {fakes::Reply::text(200, "not json"), "Parse: 200 OK: the answer was not understood (not JSON)"},
      {fakes::Reply::json(200, R"({"userToken":"u","computeUrl":"c"})"), "Missing token"},
      {fakes::Reply::json(200, R"({"token":"t","userToken":7,"computeUrl":"c"})"), "Missing userToken"},
      {fakes::Reply::json(200, R"({"token":"t","userToken":"u"})"), "Missing computeUrl"},
      {fakes::Reply::json(200, R"(["token"])"), "Missing token"},
  };
  for (const auto& c : cases) {
    ComputeApp compute;
    compute.server.on("POST", "/compute/authorize", c.reply);
    const auto reply = compute.invoke("compute_templates");
    EXPECT_FALSE(reply.ok);
    const auto error = json::parse(reply.json).get<std::string>();
    // Compared as a prefix, which leaves room for further detail after the texts listed above.
    EXPECT_TRUE(error.starts_with(c.error_prefix)) << error;
  }
  ComputeApp unreachable;
  // Set after the application was built, so this also relies on the base address being read at the
  // time of the call. Port 1 on loopback normally has no listener, so the connection itself fails.
  unreachable.env.set("KESTRUNE_TRELLION_AI_BASE_URL", "http://127.0.0.1:1");
  const auto error = json::parse(unreachable.invoke("compute_templates").json).get<std::string>();
  EXPECT_TRUE(error.starts_with("Auth request failed: ")) << error;
}

TEST(ComputeRequests, StatusBodiesAndEmptyAnswers) {
  ComputeApp compute;
  compute.server.on("GET", "/c/compute/instances", fakes::Reply::text(502, ""));
  compute.server.on("GET", "/c/compute/templates", fakes::Reply::text(200, ""));
  compute.server.on("GET", "/c/compute/instance/i-1", fakes::Reply::json(401, R"({"error":"token revoked"})"));
  compute.server.on("POST", "/c/compute/provision", fakes::Reply::text(201, ""));
  compute.server.on("POST", "/c/compute/transfer", fakes::Reply::text(200, ""));
  compute.server.on("DELETE", "/c/compute/instance/i-1", fakes::Reply::text(204, ""));
  compute.server.on("POST", "/c/compute/instance/i-1/exec", fakes::Reply::text(200, ""));

  // With an empty body there is nothing to quote, and the text ends right after the colon and
  // blank.
  EXPECT_EQ(compute.invoke("compute_list_instances").json, text("API error 502: "));
  EXPECT_EQ(compute.invoke("compute_instance_status", {{"instanceId", "i-1"}}).json,
            text("API error 401: token revoked"));
  // A read needs a JSON answer, so success with an empty body is an error. Executing a command is
  // held to the same rule below, unlike the other changes at the end of this test.
  const auto read = json::parse(compute.invoke("compute_templates").json).get<std::string>();
  EXPECT_TRUE(read.starts_with("JSON parse failed: ")) << read;
  const auto executed = json::parse(compute.invoke("compute_execute", {{"instanceId", "i-1"}, {"command", ""}}).json);
  EXPECT_TRUE(executed.get<std::string>().starts_with("JSON parse failed: "));
  // The three reads share the first exchange and the command needed the second. Neither the 502
  // nor the endpoint's own 401 made a later read ask again.
  EXPECT_EQ(compute.exchanges(), 2u) << "a rejected read leaves the cache in place";
  // Status and headers, then half the body and a closed connection: an answer fails at its parse,
  // a refusal shows what could be read of it (nothing).
  compute.server.on("GET", "/c/compute/templates", {fakes::Reply::json(200, R"([{"id":"t1"}])").cut(),
                                                    fakes::Reply::json(503, R"({"error":"busy"})").cut()});
  // The two replies are served in turn: this call meets the cut 200 and the next one the cut 503.
  // The status picks the error text before the body is looked at.
  const auto cut = json::parse(compute.invoke("compute_templates").json).get<std::string>();
  EXPECT_TRUE(cut.starts_with("JSON parse failed: ")) << cut;
  EXPECT_EQ(compute.invoke("compute_templates").json, text("API error 503: "));
  // Changes the service carried out without a word succeed.
  for (auto [command, args] : {std::pair{"compute_provision", json{{"request", {{"template", "t"}}}}},
                               std::pair{"compute_transfer", json{{"request", {{"fromInstanceId", "i-1"}, {"toTemplate", "t2"}}}}},
                               std::pair{"compute_teardown", json{{"instanceId", "i-1"}}}}) {
    const auto reply = compute.invoke(command, args);
    EXPECT_TRUE(reply.ok) << command << reply.json;
    // The statuses are 201, 200 and 204, each with an empty body, and each is answered as null.
    EXPECT_EQ(reply.json, "null") << command;
  }
}

// A page, or text that is not JSON, where the exchange or the compute endpoint answered JSON says
// its status and that the answer was not understood, never the decoder's words.
TEST(ComputeRequests, APageWhereJsonWasExpectedIsNotUnderstood) {
  const std::string page = "<!doctype html><html><body>Bad gateway</body></html>";
  struct Row {
    std::string route;  // "POST /compute/authorize" or a compute path
    fakes::Reply reply;
    std::string command;
    std::string error;
  };
  // Errors are compared whole here. The exchange's start with "Parse" and the endpoint's with
  // "JSON parse failed", each followed by the status and the kind of body found. In the last row
  // the body is valid JSON with a number for an id, so the fault lies in its shape and no status
  // is given.
  const std::vector<Row> rows = {
      {"POST /compute/authorize", fakes::Reply::text(200, page, "text/html"), "compute_templates",
       "Parse: 200 OK: the answer was not understood (an HTML page)"},
      {"POST /compute/authorize", fakes::Reply::text(201, ""), "compute_templates",
       "Parse: 201 Created: the answer was not understood (an empty body)"},
      {"GET /c/compute/templates", fakes::Reply::text(200, page, "text/html"), "compute_templates",
       "JSON parse failed: 200 OK: the answer was not understood (an HTML page)"},
      {"GET /c/compute/instances", fakes::Reply::text(200, "{\"instances\":[", "application/json"),
       "compute_list_instances", "JSON parse failed: 200 OK: the answer was not understood (not JSON)"},
      {"GET /c/compute/templates", fakes::Reply::json(200, R"({"templates":[{"id":7}]})"), "compute_templates",
       "Parse templates: the answer was not understood (unexpected JSON)"},
  };
  for (const auto& row : rows) {
    ComputeApp compute;
    // Splits the route at its first blank into method and path. Rows for the compute endpoint
    // leave the default authorization in place, so the call gets as far as the reply under test.
    const auto space = row.route.find(' ');
    compute.server.on(row.route.substr(0, space), row.route.substr(space + 1), row.reply);
    const auto reply = compute.invoke(row.command);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json).get<std::string>(), row.error) << row.route;
  }
}

// A refusal shows what the service said of it, never its raw body, and the credentials the
// request carried (the managed key to the exchange, the two tokens to the compute endpoint) are
// hidden wherever the answer echoes them.
TEST(ComputeRefusals, ShowTheServicesWordsWithTheCredentialsHidden) {
  struct Case {
    const char* name;
    bool exchange;  // the refusal comes from the exchange, not the compute endpoint
    fakes::Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {"the exchange echoes the key", true,
       fakes::Reply::json(401, R"({"error":{"message":"key tai-key revoked"},"key":"tai-key"})"),
       "Auth error 401: key *** revoked"},
      {"the exchange answers plain text", true, fakes::Reply::text(403, "no plan for tai-key"),
       "Auth error 403: no plan for ***"},
      {"the exchange says nothing readable", true, fakes::Reply::json(500, R"({"echo":"tai-key"})"),
       "Auth error 500: "},
      {"the endpoint echoes both tokens", false,
       fakes::Reply::json(401, R"({"message":"ctok-3141/utok-2718 expired","sent":"ctok-3141"})"),
       "API error 401: ***/*** expired"},
      {"the endpoint's body says nothing readable", false, fakes::Reply::json(502, R"({"headers":"utok-2718"})"),
       "API error 502: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComputeApp compute;
    // When the exchange refuses, the call ends there and the reply registered for the instances is
    // not reached. Otherwise the default authorization stands and the endpoint gives the refusal.
    if (c.exchange) compute.server.on("POST", "/compute/authorize", c.reply);
    compute.server.on("GET", "/c/compute/instances", c.reply);
    const auto reply = compute.invoke("compute_list_instances");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json).get<std::string>(), c.error);
  }
}

TEST(ComputeRequests, ATotalTimeOutEndsAStalledRequest) {
  ComputeApp compute;
  // The first list, under the usual limit, leaves the authorization cached: only the stalled
  // request meets the short limit, and its answer comes long after it (or when the fake stops).
  compute.server.on("GET", "/c/compute/instances",
                    {fakes::Reply::json(200, R"({"instances":[]})"),
                     fakes::Reply::json(200, "{}").after(std::chrono::minutes(2))});
  EXPECT_EQ(compute.invoke("compute_list_instances").json, "[]");
  // Starts from the current settings and changes one value, so the test's clock stays in force.
  // With another clock, the age of the cached authorization would no longer mean anything.
  auto settings = compute_settings();
  settings.request_timeout = std::chrono::milliseconds(200);
  set_compute_settings(settings);
  const auto error = json::parse(compute.invoke("compute_list_instances").json).get<std::string>();
  EXPECT_TRUE(error.starts_with("Request failed: ")) << error;
  // Still the one exchange of the first list, so it was the endpoint's request that ran out of
  // time and not the exchange.
  EXPECT_EQ(compute.exchanges(), 1u);
}

TEST(ComputeRequests, PathsBodiesAndPassThrough) {
  ComputeApp compute;
  // The instance id is encoded as a single path segment. A slash becomes %2F and a blank %20, and
  // the dots of `..` become %2E, so that an id cannot add a segment or climb to another path.
  compute.server.on("GET", "/c/compute/instance/a%2Fb", fakes::Reply::json(200, R"("RUNNING")"));
  compute.server.on("GET", "/c/compute/instance/%2E%2E", fakes::Reply::json(200, "[1]"));
  compute.server.on("POST", "/c/compute/provision", fakes::Reply::json(200, R"({"ok":true})"));
  compute.server.on("POST", "/c/compute/transfer", fakes::Reply::json(200, "7"));
  compute.server.on("DELETE", "/c/compute/instance/i%201", fakes::Reply::json(200, R"({"deleted":true})"));
  compute.server.on("POST", "/c/compute/instance/i-1/exec", fakes::Reply::json(200, R"({"stdout":"hi\n","exitCode":0})"));

  // Answers are passed on whatever their JSON type: a string here, then an array, and a bare
  // number for the transfer.
  EXPECT_EQ(compute.invoke("compute_instance_status", {{"instanceId", "a/b"}}).json, R"("RUNNING")");
  EXPECT_EQ(compute.invoke("compute_instance_status", {{"instanceId", ".."}}).json, "[1]");
  EXPECT_EQ(compute.invoke("compute_provision", {{"request", {{"template", "t"}, {"autoTeardownMinutes", -5}}}}).json,
            R"({"ok":true})");
  EXPECT_EQ(compute.server.requests_to("POST", "/c/compute/provision")[0].body,
            R"({"template":"t","zone":null,"spot":null,"workspaceGcs":null,"autoTeardownMinutes":-5})");
  EXPECT_EQ(compute.invoke("compute_transfer", {{"request", {{"fromInstanceId", "i-1"}, {"toTemplate", "t2"}, {"spot", true}}}}).json, "7");
  EXPECT_EQ(compute.server.requests_to("POST", "/c/compute/transfer")[0].body,
            R"({"fromInstanceId":"i-1","toTemplate":"t2","zone":null,"spot":true})");
  EXPECT_EQ(compute.invoke("compute_teardown", {{"instanceId", "i 1"}}).json, R"({"deleted":true})");
  // The service wrote `stdout` first; the reply has `exitCode` first because nlohmann's JSON
  // objects keep their keys sorted.
  EXPECT_EQ(compute.invoke("compute_execute", {{"instanceId", "i-1"}, {"command", "echo \"hi\""}}).json,
            R"({"exitCode":0,"stdout":"hi\n"})");
  EXPECT_EQ(compute.server.requests_to("POST", "/c/compute/instance/i-1/exec")[0].body, R"({"command":"echo \"hi\""})");

  const auto exchanges = compute.server.requests_to("POST", "/compute/authorize");
  std::vector<std::string> bodies;
  for (const auto& exchange : exchanges) bodies.push_back(exchange.body);
  // Seven...
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"action":"list"})", R"({"action":"provision","templateId":"t"})",
                                              R"({"action":"transfer","templateId":"t2"})", R"({"action":"teardown"})",
                                              R"({"action":"execute"})"}));
  const auto deleted = compute.server.requests_to("DELETE", "/c/compute/instance/i%201");
  // The fake logs the path still encoded. The check is fatal because the next line reads the first
  // entry.
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].header("X-User-Token"), "utok-2718");
}

TEST(ComputeRequests, ArgumentRecordsAreCheckedBeforeAnyRequest) {
  ComputeApp compute;
  // The rows lack a required key or give one the wrong type: `spot` as a string, minutes as 1.5, a
  // teardown without arguments, a command left out.
  for (auto [command, args] : {std::pair{"compute_provision", json{{"request", {{"zone", "z"}}}}},
                               std::pair{"compute_provision", json{{"request", {{"template", "t"}, {"spot", "yes"}}}}},
                               std::pair{"compute_provision", json{{"request", {{"template", "t"}, {"autoTeardownMinutes", 1.5}}}}},
                               std::pair{"compute_transfer", json{{"request", {{"toTemplate", "t"}}}}},
                               std::pair{"compute_teardown", json::object()},
                               std::pair{"compute_execute", json{{"instanceId", "i"}}}}) {
    const auto reply = compute.invoke(command, args);
    EXPECT_FALSE(reply.ok) << command << args.dump();
    EXPECT_NE(reply.json.find("invalid args"), std::string::npos) << reply.json;
  }
  EXPECT_NE(compute.invoke("compute_transfer", {{"request", json::object()}}).json.find("fromInstanceId"),
            std::string::npos);
  // Not even an exchange was made, so arguments are decoded before an authorization is sought.
  EXPECT_TRUE(compute.server.requests().empty());
}

// Gives the decoders of different record types one function signature, so that a single table can
// hold them. Text that decodes returns an empty string, which then fails the search for the
// expected error.
template <class R>
std::string decode_error(const char* text) {
  auto decoded = records::from_text<R>(text);
  return decoded ? std::string() : decoded.error();
}

TEST(ComputeRecords, RequestsInTheirArrayForm) {
  // The optional keys may be null in the array, not left off it.
  auto provision = records::from_text<ProvisionRequest>(R"(["t",null,null,null,null])");
  ASSERT_TRUE(provision) << provision.error();
  EXPECT_EQ(records::to_text(*provision),
            R"({"template":"t","zone":null,"spot":null,"workspaceGcs":null,"autoTeardownMinutes":null})");
  auto full = records::from_text<ProvisionRequest>(R"(["t","z",true,"gs://w",0])");
  ASSERT_TRUE(full) << full.error();
  // Zero minutes is a value of its own and is not taken as unset.
  EXPECT_EQ(full->auto_teardown_minutes, 0);
  auto transfer = records::from_text<TransferRequest>(R"(["i","t",null,null])");
  ASSERT_TRUE(transfer) << transfer.error();
  EXPECT_EQ(records::to_text(*transfer), R"({"fromInstanceId":"i","toTemplate":"t","zone":null,"spot":null})");
  // Nullable is not the same as optional in an array: three of the four transfer elements are
  // refused although the missing one could have been null. The template rows stop after `memoryGb`
  // (8) and after `hourlyUsd` (13), both short of the elements that must be there.
  struct Case {
    std::string (*decode)(const char*);  // the decoding error, empty when it decodes
    const char* text;
    const char* error;
  } short_ones[] = {
      {decode_error<ProvisionRequest>, R"(["t"])",
       "invalid length 1, expected struct ProvisionRequest with 5 elements"},
      {decode_error<ProvisionRequest>,
       R"(["t","z",true,"gs://w"])", "invalid length 4, expected struct ProvisionRequest with 5 elements"},
      {decode_error<TransferRequest>, R"(["i"])",
       "invalid length 1, expected struct TransferRequest with 4 elements"},
      {decode_error<TransferRequest>,
       R"(["i","t",null])", "invalid length 3, expected struct TransferRequest with 4 elements"},
      {decode_error<VmTemplate>,
       R"(["t","T","","","n2","",2,8])", "invalid length 8, expected struct VmTemplate with 18 elements"},
      {decode_error<VmTemplate>,
       R"(["t","T","","","n2","",2,8,null,null,50,true,1.5])",
       "invalid length 13, expected struct VmTemplate with 18 elements"},
  };
  for (const auto& c : short_ones) {
    const auto error = c.decode(c.text);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
  // A template's trailing defaulted keys may be left off its array.
  auto vm = records::from_text<VmTemplate>(R"(["t","T","","","n2","",2,8,null,null,50,true,1.5,null,0])");
  ASSERT_TRUE(vm) << vm.error();
  EXPECT_EQ(vm->boot_time_secs, 30);
  EXPECT_TRUE(vm->use_cases.empty());
}

TEST(ComputeTemplates, DecodingRules) {
  // The seven keys a template object must have. The rows append others to them, so what a row adds
  // is what it tests; the last three rows each leave out a required key instead.
  const std::string required = R"("id":"t","label":"T","machineType":"n2","diskSizeGb":50,"spotAllowed":true,"hourlyUsd":1,"vramGb":0)";
  // Whatever the decoder found, the page hears only that the answer was not understood.
  const std::string kShape = "Parse templates: the answer was not understood (unexpected JSON)";
  struct Case {
    std::string answer;
    std::string expected;  // the page's answer, or the error text
    bool ok;
  };
  // A default stands in for an absent key, not for a null one: `vcpus` may be missing but not
  // null, while `gpuType` may be either. Whole-number fields refuse 4.0 as well as 2.5, and
  // 2147483648 is one more than a signed 32-bit integer holds. Unknown keys are ignored, and a
  // boot time of -1 is accepted as it is. One bad template fails the whole answer.
  const Case cases[] = {
      {R"({"templates":[]})", "[]", true},
      {"{}", "[]", true},
      {"[]", "[]", true},
      {R"({"templates":null})", kShape, false},
      {R"({"templates":{"id":"t"}})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"extra":1}]})",
       R"([{"id":"t","label":"T","description":"","category":"","machineType":"n2","machineFamily":"","vcpus":0,)"
       R"("memoryGb":0,"gpuType":null,"gpuCount":null,"diskSizeGb":50,"spotAllowed":true,"hourlyUsd":1.0,)"
       R"("spotHourlyUsd":null,"vramGb":0,"useCases":[],"preinstalled":[],"bootTimeSecs":30}])",
       true},
      {"{\"templates\":[{" + required + R"(,"gpuType":null,"gpuCount":2,"spotHourlyUsd":0.25,"useCases":["ml"],"bootTimeSecs":-1}]})",
       R"("gpuType":null,"gpuCount":2,"diskSizeGb":50,"spotAllowed":true,"hourlyUsd":1.0,"spotHourlyUsd":0.25,)"
       R"("vramGb":0,"useCases":["ml"],"preinstalled":[],"bootTimeSecs":-1}])",
       true},
      {"{\"templates\":[{" + required + R"(,"vcpus":null}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"vcpus":2.5}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"vcpus":4.0}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"memoryGb":2147483648}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"bootTimeSecs":null}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"description":null}]})", kShape, false},
      {"{\"templates\":[{" + required + R"(,"useCases":["a",1]}]})", kShape, false},
      {R"({"templates":[{"id":"t","label":"T","machineType":"n2","diskSizeGb":50,"spotAllowed":true,"vramGb":0}]})",
       kShape, false},
      {R"({"templates":[{"id":"t","label":"T","machineType":"n2","diskSizeGb":50,"spotAllowed":true,"hourlyUsd":1}]})",
       kShape, false},
      {R"({"templates":[{"label":"T"}]})", kShape, false},
  };
  for (const auto& c : cases) {
    ComputeApp compute;
    compute.server.on("GET", "/c/compute/templates", fakes::Reply::json(200, c.answer));
    const auto reply = compute.invoke("compute_templates");
    EXPECT_EQ(reply.ok, c.ok) << c.answer << " → " << reply.json;
    if (c.ok) {
      // An expected text may be the whole answer or just its tail, as in the row with the GPU
      // count, which begins at `gpuType`.
      EXPECT_TRUE(reply.json.ends_with(c.expected) || reply.json == c.expected) << c.answer << " → " << reply.json;
    } else {
      EXPECT_EQ(json::parse(reply.json).get<std::string>(), c.expected) << c.answer;
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::compute
