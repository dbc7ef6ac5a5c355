#include "commands/cloud/cloud_connection.h"

namespace kestrune::commands::cloud {

std::expected<nlohmann::ordered_json, std::string> cloud_connect(state::AppState& state, db::CloudConfig config) {
  return state.cloud_db->write(
      [&](std::shared_ptr<db::CloudState>& slot) -> std::expected<nlohmann::ordered_json, std::string> {
        db::CloudState& cloud = db::cloud_state_in(slot);
        if (auto connected = db::cloud_db_connect(std::move(config), cloud); !connected) {
          return std::unexpected(connected.error());
        }
        return db::cloud_status_json(cloud.status);
      });
}

void cloud_disconnect(state::AppState& state) {
  state.cloud_db->write([](std::shared_ptr<db::CloudState>& slot) { db::cloud_db_disconnect(db::cloud_state_in(slot)); });
}

nlohmann::ordered_json cloud_status(const state::AppState& state) {
  const db::CloudStatus status = state.cloud_db->read([](const std::shared_ptr<db::CloudState>& slot) {
    return slot ? slot->status : db::CloudStatus{db::CloudDisconnected{}};
  });
  return db::cloud_status_json(status);
}

std::shared_ptr<db::surreal::Client> cloud_client(const state::AppState& state) {
  return state.cloud_db->read([](const std::shared_ptr<db::CloudState>& slot) {
    return slot ? slot->client : std::shared_ptr<db::surreal::Client>();
  });
}

}  // namespace kestrune::commands::cloud
