#pragma once
// What the set-up step does with the database at start: open it, share it, and start the
// cloud connection when the environment names one.

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "db/database.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::db {

// The start-up open under way.
using DatabaseOpening = std::future<std::expected<Database, std::string>>;

// Reads db_config.json in `data_dir` and starts the start-up open on the worker pool, so that
// the caller can do other work while the stores open.
DatabaseOpening begin_database_open(const std::filesystem::path& data_dir);

// Waits for `opening`, wraps the Database in a new shared handle and puts a copy in the
// process-wide slot (unless it is already set). The caller registers the returned handle. When
// nothing could be opened, `fatal` is called with the message and must not return.
std::shared_ptr<DatabaseHandle> finish_database_open(DatabaseOpening opening,
                                                     const std::function<void(const std::string&)>& fatal);

// Both of the above, one after the other.
std::shared_ptr<DatabaseHandle> open_database_at_start(const std::filesystem::path& data_dir,
                                                       const std::function<void(const std::string&)>& fatal);

// Starts the cloud auto-connect as a detached task when the state holds both the cloud address
// and the cloud token (empty texts count); true when it started.
bool start_cloud_auto_connect(state::AppState& state);

}  // namespace kestrune::db
