#include "commands/db_settings/db_settings.h"

#include "base/logger.h"
#include "db/config.h"
#include "db/open.h"
#include "db/surreal/masked_address.h"
#include "db/with_timeout.h"
#include "state/app_state.h"

namespace kestrune::commands::db_settings {
namespace {

constexpr std::string_view kExternalPrefix = "external:";
constexpr auto kSwitchTimeout = std::chrono::seconds(30);
constexpr auto kLockTimeout = std::chrono::seconds(5);
constexpr auto kTestStepTimeout = std::chrono::seconds(10);

db::ExternalAuth auth_from(const AuthArgs& args) {
  if (args.auth_type == "credentials") {
    return db::AuthCredentials{args.username.value_or(""), args.password.value_or("")};
  }
  if (args.auth_type == "jwt") return db::AuthJwt{args.token.value_or("")};
  return db::AuthNone{};
}

bool is_external_label(const std::string& path) { return path.starts_with(kExternalPrefix); }

std::optional<std::string> masked(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  return db::surreal::masked_address(*address);
}

// The page only ever sees the saved address masked; given back unchanged, it stands for the
// saved one, whose user-info is kept.
std::optional<std::string> unmasked(const std::optional<std::string>& given, const std::optional<std::string>& saved) {
  if (given && saved && *given != *saved && *given == db::surreal::masked_address(*saved)) return saved;
  return given;
}

}  // namespace

std::expected<std::string, std::string> require_app_data_dir(state::AppState& state) {
  auto folder = state.app_data_dir->get();
  if (!folder) return std::unexpected("App data directory not set");
  return *folder;
}

std::expected<DbStatus, std::string> db_status(db::DatabaseHandle& database) {
  std::string path;
  bool registry_up = false;
  bool memory_up = false;
  {
    auto held = database.lock();
    path = held->path;
    registry_up = held->registry && held->registry->connected();
    memory_up = held->memory && held->memory->connected();
  }
  DbStatus status;
  // An engine host that is down (being restarted) or a server link that broke shows here.
  status.connected = registry_up && memory_up;
  status.memory_ready = memory_up;
  status.is_external = is_external_label(path);
  status.mode = status.is_external ? "external" : "embedded";
  if (status.is_external) status.url = path.substr(kExternalPrefix.size());
  return status;
}

std::expected<DbConfigInfo, std::string> db_get_config(state::AppState& state) {
  auto folder = require_app_data_dir(state);
  if (!folder) return std::unexpected(folder.error());
  const db::DbConfig config = db::load_db_config(*folder);
  const bool external = config.mode == db::DbMode::external;
  return DbConfigInfo{external ? "external" : "embedded", masked(config.external_url), config.external_namespace,
                      config.external_auth.type_name(), external, true};
}

std::expected<DbConfigInfo, std::string> db_set_config(SetConfigArgs args, state::AppState& state,
                                                       db::DatabaseHandle& database) {
  auto folder = require_app_data_dir(state);
  if (!folder) return std::unexpected(folder.error());
  db::DbConfig config;
  config.mode = args.mode == "external" ? db::DbMode::external : db::DbMode::embedded;
  config.external_url = unmasked(args.external_url, db::load_db_config(*folder).external_url);
  config.external_namespace = args.external_namespace;
  config.external_auth = auth_from(args.auth);
  if (auto saved = db::save_db_config(*folder, config); !saved) return std::unexpected(saved.error());

  const std::string ns = config.external_namespace.value_or(db::kDefaultNamespace);
  std::expected<db::Database, std::string> opened;
  if (config.mode == db::DbMode::external) {
    if (!config.external_url) return std::unexpected("External URL is required");
    auto attempt = db::with_timeout(kSwitchTimeout, [url = *config.external_url, ns, auth = config.external_auth] {
      return db::db_connect_external(url, ns, auth);
    });
    if (!attempt) return std::unexpected("Connection timed out after 30s");
    if (!*attempt) return std::unexpected("External connection failed: " + attempt->error());
    opened = std::move(*attempt);
  } else {
    opened = db::db_open_embedded(*folder);
    if (!opened) return std::unexpected("Embedded init failed: " + opened.error());
  }

  const bool external = is_external_label(opened->path);
  auto held = database.try_lock_for(kLockTimeout);
  if (!held) {
    opened->close();
    return std::unexpected("Database lock timed out \xE2\x80\x94 another operation may be in progress");
  }
  held->replace(std::move(*opened));
  held.reset();
  base::logger_for("kestrune_lib::commands::db_settings")
      ->info("Database switched to {} mode", external ? "external" : "embedded");
  return DbConfigInfo{args.mode, masked(config.external_url), config.external_namespace,
                      config.external_auth.type_name(), external, true};
}

std::expected<std::string, std::string> db_test_connection(const std::string& url, const AuthArgs& auth_args) {
  const db::ExternalAuth auth = auth_from(auth_args);
  auto connected = db::with_timeout(kTestStepTimeout, [url] { return db::surreal::Client::connect(url, kTestStepTimeout); });
  if (!connected || (!*connected && (*connected).error().kind == db::surreal::Error::Kind::TimedOut)) {
    return std::unexpected("Connection timed out after 10s");
  }
  if (!*connected) return std::unexpected("Connection failed: " + (*connected).error().message);
  auto client = **connected;
  auto finish = [&](std::expected<std::string, std::string> answer) {
    client->close();
    return answer;
  };
  auto signed_in = db::with_timeout(kTestStepTimeout, [client, auth] {
    return db::db_external_sign_in(*client, auth, db::kDefaultNamespace);
  });
  if (!signed_in) return finish(std::unexpected("Authentication timed out after 10s"));
  if (!*signed_in) return finish(std::unexpected("Authentication failed: " + signed_in->error()));
  auto selected = db::with_timeout(kTestStepTimeout, [client] { return client->use(db::kDefaultNamespace, "registry"); });
  if (!selected) return finish(std::unexpected("Namespace access timed out after 10s"));
  if (!*selected) return finish(std::unexpected("Namespace access failed: " + selected->error().message));
  return finish("Connected to " + db::surreal::masked_address(url));
}

}  // namespace kestrune::commands::db_settings
