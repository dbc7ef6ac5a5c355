// The connection to an external SurrealDB server: thirteen steps, each given its own 10 s.
#include "base/logger.h"
#include "db/open.h"
#include "db/schema.h"
#include "db/surreal/masked_address.h"
#include "db/with_timeout.h"

namespace kestrune::db {
namespace {

// Counted per step, so thirteen slow steps can take about 130 s together.
constexpr auto kStepTimeout = std::chrono::seconds(10);

using Step = std::function<std::expected<void, std::string>()>;

// The two messages of a step. The second ends in ": " because the cause is appended to it.
struct StepTexts {
  const char* timed_out;
  const char* failed;
};

// Runs one step under the time-out; the error is the step's message.
std::expected<void, std::string> run_step(const StepTexts& texts, Step step) {
  // The result has two layers: the outer one has no value when the time ran out, the inner one
  // carries the step's own success or error.
  auto outcome = with_timeout(kStepTimeout, std::move(step));
  if (!outcome) return std::unexpected(texts.timed_out);
  if (!*outcome) return std::unexpected(texts.failed + outcome->error());
  return {};
}

// Opens a client for the address within the step's time-out.
std::expected<std::shared_ptr<surreal::Client>, std::string> connect_step(const std::string& address,
                                                                            const StepTexts& texts) {
  auto outcome = with_timeout(kStepTimeout, [address] { return surreal::Client::connect(address, kStepTimeout); });
  if (!outcome) return std::unexpected(texts.timed_out);
  if (!*outcome) {
    // The client is given the same limit as the step, and either may run out first; both cases
    // must read the same to the caller.
    if (outcome->error().kind == surreal::Error::Kind::TimedOut) return std::unexpected(texts.timed_out);
    return std::unexpected(texts.failed + outcome->error().message);
  }
  return **outcome;
}

// Brings client results to the error type that Step expects, keeping the message alone.
std::expected<void, std::string> as_text(std::expected<void, surreal::Error> result) {
  if (!result) return std::unexpected(result.error().message);
  return {};
}

}  // namespace

// Signs in by token, or by user name and password. Both password attempts happen inside one step
// and share its 10 s.
std::expected<void, std::string> db_external_sign_in(surreal::Client& client, const ExternalAuth& auth,
                                                     const std::string& ns) {
  if (const auto* jwt = std::get_if<AuthJwt>(&auth)) return as_text(client.authenticate(jwt->token));
  const auto* credentials = std::get_if<AuthCredentials>(&auth);
  // With neither a token nor credentials there is nothing to send, and the step succeeds without
  // signing in.
  if (!credentials) return {};
  surreal::Credentials root;
  root.user = credentials->username;
  root.pass = credentials->password;
  // Tried first without a namespace. If that is refused, the same name and password are tried as a
  // user of the namespace, and the error reported is that of the second attempt.
  if (client.signin(root)) return {};
  surreal::Credentials in_namespace = root;
  in_namespace.ns = ns;
  auto signed_in = client.signin(in_namespace);
  if (!signed_in) return std::unexpected(signed_in.error().message);
  return {};
}

std::expected<Database, std::string> db_connect_external(const std::string& address, const std::string& ns,
                                                         const ExternalAuth& auth) {
  const auto log = base::logger_for("kestrune_lib::db");
  log->info("Connecting to external SurrealDB at {}", surreal::masked_address(address));

  auto registry = connect_step(address, {"Connection timed out after 10s", "Connect failed: "});
  // Returns directly, since no client is open yet for fail to close.
  if (!registry) return std::unexpected(registry.error());
  log->info("Connected, authenticating...");
  std::shared_ptr<surreal::Client> memory;
  // Captures by reference, so it sees memory as it is at the time of the failure: null before the
  // second connection, set afterwards. Each later error return must go through it, or connected
  // clients would be left unclosed.
  auto fail = [&](std::string message) -> std::unexpected<std::string> {
    (*registry)->close();
    if (memory) memory->close();
    return std::unexpected(std::move(message));
  };
  // Binds an action to a client. The step holds its own shared pointer, so the client lives at
  // least as long as the step does.
  auto on = [](std::shared_ptr<surreal::Client> client, auto action) -> Step {
    return [client, action] { return action(*client); };
  };
  // auth and ns are copied into the closures, which therefore do not depend on this call's
  // arguments.
  auto sign_in = [auth, ns](surreal::Client& client) { return db_external_sign_in(client, auth, ns); };
  auto select = [ns](const char* database) {
    return [ns, database](surreal::Client& client) { return as_text(client.use(ns, database)); };
  };

  // The order matters: sign in, select the database, then define the schema, because definitions
  // land in whichever database the client has selected.
  if (auto done = run_step({"Auth timed out after 10s", "Auth failed: "}, on(*registry, sign_in)); !done) {
    return fail(done.error());
  }
  log->info("Authenticated, setting up registry DB...");
  if (auto done = run_step({"use_ns/use_db timed out", "use_ns/use_db failed: "}, on(*registry, select("registry")));
      !done) {
    return fail(done.error());
  }
  if (auto done = run_step({"Schema init timed out", "Schema init failed: "}, on(*registry, define_registry_schema));
      !done) {
    return fail(done.error());
  }
  log->info("Registry ready, connecting memory client...");

  // A second connection is needed because the selection belongs to the client: the first stays on
  // "registry" while this one is moved to "memory".
  auto opened = connect_step(address, {"Memory client connection timed out", "Memory client connect failed: "});
  if (!opened) return fail(opened.error());
  memory = *opened;

  struct MemoryStep {
    StepTexts texts;
    Step step;
  };
  // Built only now, because on() copies the pointer and memory was null until the connection
  // above.
  const MemoryStep steps[] = {
      {{"Memory auth timed out", "Memory auth failed: "}, on(memory, sign_in)},
      {{"Memory use_ns/use_db timed out", "Memory use_ns/use_db failed: "}, on(memory, select("memory"))},
      {{"Memory schema init timed out", "Memory schema init failed: "}, on(memory, define_memory_schema)},
      {{"Activity schema init timed out", "Activity schema init failed: "}, on(memory, define_activity_schema)},
      {{"Usage schema init timed out", "Usage schema init failed: "}, on(memory, define_usage_schema)},
      {{"Telemetry schema init timed out", "Telemetry schema init failed: "}, on(memory, define_telemetry_schema)},
      {{"Alerts schema init timed out", "Alerts schema init failed: "}, on(memory, define_alert_schema)},
      {{"Component library schema init timed out", "Component library schema init failed: "},
       on(memory, define_component_schema)},
  };
  // Stops at the first failure, which closes both clients; definitions already made on the server
  // are not undone.
  for (const MemoryStep& step : steps) {
    if (auto done = run_step(step.texts, step.step); !done) return fail(done.error());
  }
  log->info("SurrealDB connected externally to {}", surreal::masked_address(address));
  return Database("external:" + surreal::masked_address(address), *registry, memory);
}

}  // namespace kestrune::db
