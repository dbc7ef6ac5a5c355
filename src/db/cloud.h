#pragma once
// The optional second connection, to a SurrealDB Cloud instance: its settings, its status as
// the user interface sees it, and connecting, disconnecting and the connect at start-up when
// SURREALDB_CLOUD_URL and SURREALDB_CLOUD_TOKEN are both set.
//
// The state lives in AppState's cloud_db cell behind its reader-writer lock; connect and
// disconnect run under the write lock for their whole length.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"
#include "records/records.h"
#include "runtime/cell.h"

namespace kestrune::db {

struct CloudConfig {
  std::string url;
  std::string token;
  std::vector<std::string> sync_projects;
  bool sync_embeddings = false;
};

struct CloudDisconnected {};
struct CloudConnecting {};
struct CloudConnected {
  std::string url;
};
struct CloudError {
  std::string message;
};
// JSON {"status": "disconnected" | "connecting" | "connected" (+ "url") | "error" (+ "message")}.
struct CloudStatus : std::variant<CloudDisconnected, CloudConnecting, CloudConnected, CloudError> {
  using variant::variant;
};
inline auto describe(records::For<CloudStatus> e) {
  return e.internally_tagged("CloudStatus", "status", e.unit<CloudDisconnected>("disconnected"),
                             e.unit<CloudConnecting>("connecting"),
                             e.fields<CloudConnected>("Connected", "connected", e.required("url", &CloudConnected::url)),
                             e.fields<CloudError>("Error", "error", e.required("message", &CloudError::message)));
}

}  // namespace kestrune::db

namespace kestrune::state {
// The cloud state slot of AppState: config and client are set together by a successful
// connect and cleared together by a disconnect.
struct CloudDbConnection {
  db::CloudStatus status = db::CloudDisconnected{};
  std::optional<db::CloudConfig> config;
  std::shared_ptr<db::surreal::Client> client;
};
}  // namespace kestrune::state

namespace kestrune::db {

using CloudState = state::CloudDbConnection;
using CloudCell = runtime::SharedCell<std::shared_ptr<CloudState>>;

// The state in `slot`, created (disconnected) when the slot is still empty.
CloudState& cloud_state_in(std::shared_ptr<CloudState>& slot);

// Opens a new client for config.url and authenticates it with the token; on success it takes
// the place of the old client and config. The caller holds the write lock.
std::expected<void, std::string> cloud_db_connect(CloudConfig config, CloudState& state);

// Drops client and config; never fails. The caller holds the write lock.
void cloud_db_disconnect(CloudState& state);

// Connects once with the address and token (no projects chosen, embeddings off), under the
// cell's write lock, and reports only through the log.
void cloud_auto_connect(std::string url, std::string token, CloudCell cell);

}  // namespace kestrune::db
