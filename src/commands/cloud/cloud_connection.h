#pragma once
// The cloud database connection as the page drives it: connect, disconnect and status. The
// connection lives in AppState's cloud slot; connect and disconnect hold its write lock for
// their whole run.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "db/cloud.h"
#include "state/app_state.h"

namespace kestrune::commands::cloud {

// The status after a successful attempt ({"status":"connected","url":...}), or the attempt's
// error ("Cloud connect failed: {}" / "Cloud auth failed: {}").
std::expected<db::CloudStatus, std::string> cloud_connect(state::AppState& state, db::CloudConfig config);
void cloud_disconnect(state::AppState& state);
db::CloudStatus cloud_status(const state::AppState& state);

// A copy of the connected client, or nothing (the read lock is held only while copying).
std::shared_ptr<db::surreal::Client> cloud_client(const state::AppState& state);

}  // namespace kestrune::commands::cloud
