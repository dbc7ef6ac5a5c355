#include "commands/cloud/cloud_connection.h"

namespace kestrune::commands::cloud {

std::expected<db::CloudStatus, std::string> cloud_connect(state::AppState& state, db::CloudConfig config) {
  return state.cloud_db->write(
      [&](std::shared_ptr<db::CloudState>& slot) -> std::expected<db::CloudStatus, std::string> {
        db::CloudState& cloud = db::cloud_state_in(slot);
        if (auto connected = db::cloud_db_connect(std::move(config), cloud); !connected) {
          return std::unexpected(connected.error());
        }
        return cloud.status;
      });
}

void cloud_disconnect(state::AppState& state) {
  state.cloud_db->write([](std::shared_ptr<db::CloudState>& slot) { db::cloud_db_disconnect(db::cloud_state_in(slot)); });
}

db::CloudStatus cloud_status(const state::AppState& state) {
  const db::CloudStatus status = state.cloud_db->read([](const std::shared_ptr<db::CloudState>& slot) {
    return slot ? slot->status : db::CloudStatus{db::CloudDisconnected{}};
  });
  return status;
}

std::shared_ptr<db::surreal::Client> cloud_client(const state::AppState& state) {
  return state.cloud_db->read([](const std::shared_ptr<db::CloudState>& slot) {
    return slot ? slot->client : std::shared_ptr<db::surreal::Client>();
  });
}

}  // namespace kestrune::commands::cloud
