/*
 * Opens, replaces and closes the cloud client and moves the status along with each stage.
 * cloud_auto_connect enters the cell's write lock, fills the slot if it is empty and runs
 * cloud_db_connect inside it. cloud_db_connect and cloud_db_disconnect take no lock themselves, so
 * their callers must already hold it.
 */
#include "db/cloud.h"

#include "base/logger.h"
#include "db/surreal/masked_address.h"

namespace kestrune::db {
namespace {

// The connection is made under the state's write lock, which every user of the cloud state
// waits on, so an address that never answers must not hold it for ever.
constexpr auto kCloudStepTimeout = std::chrono::seconds(30);

}  // namespace

CloudState& cloud_state_in(std::shared_ptr<CloudState>& slot) {
  if (!slot) slot = std::make_shared<CloudState>();
  return *slot;
}

std::expected<void, std::string> cloud_db_connect(CloudConfig config, CloudState& state) {
  state.status = CloudConnecting{};
  // The new client stays in a local variable until it has authenticated, so a failed attempt
  // changes only the status and leaves the previous client and config as they were.
  auto client = surreal::Client::connect(config.url, kCloudStepTimeout);
  if (!client) {
    state.status = CloudError{client.error().message};
    return std::unexpected("Cloud connect failed: " + client.error().message);
  }
  // The time limit is given to each of the two steps separately, not to both together.
  if (auto authenticated = (*client)->authenticate(config.token, {kCloudStepTimeout}); !authenticated) {
    state.status = CloudError{authenticated.error().message};
    (*client)->close();
    return std::unexpected("Cloud auth failed: " + authenticated.error().message);
  }
  if (state.client) state.client->close();
  state.client = std::move(*client);
  // Copied first because the next line moves the config away and the status still needs the
  // address.
  const std::string url = config.url;
  state.config = std::move(config);
  state.status = CloudConnected{url};
  base::logger_for("kestrune_lib::db::cloud")->info("Cloud: connected");
  return {};
}

void cloud_db_disconnect(CloudState& state) {
  if (state.client) state.client->close();
  state.client.reset();
  state.config.reset();
  state.status = CloudDisconnected{};
  base::logger_for("kestrune_lib::db::cloud")->info("Cloud: disconnected");
}

void cloud_auto_connect(std::string url, std::string token, CloudCell cell) {
  // The address is copied, not moved, since the log line after the connect still uses it.
  CloudConfig config{url, std::move(token), {}, false};
  auto connected = cell->write([&](std::shared_ptr<CloudState>& slot) {
    return cloud_db_connect(std::move(config), cloud_state_in(slot));
  });
  const auto log = base::logger_for("kestrune_lib");
  if (connected) {
    log->info("SurrealDB Cloud auto-connected to {}", surreal::masked_address(url));
  } else {
    log->warn("SurrealDB Cloud auto-connect failed: {}", connected.error());
  }
}

}  // namespace kestrune::db
