/*
 * Opens the database on a worker task, publishes the resulting handle to the process, and starts
 * the cloud connection in the background. The open is split in two so that a caller can work
 * between starting it and waiting for its future.
 */
#include "db/startup.h"

#include "db/cloud.h"
#include "db/config.h"
#include "db/open.h"
#include "runtime/task_pool.h"
#include "state/app_state.h"

namespace kestrune::db {

DatabaseOpening begin_database_open(const std::filesystem::path& data_dir) {
  const DbConfig config = load_db_config(data_dir);
  // The task may outlive this call, so it captures copies of the configuration and the path.
  return runtime::spawn_with_result([config, data_dir] { return Database::try_init(config, data_dir); });
}

std::shared_ptr<DatabaseHandle> open_database_at_start(const std::filesystem::path& data_dir,
                                                       const std::function<void(const std::string&)>& fatal) {
  return finish_database_open(begin_database_open(data_dir), fatal);
}

std::shared_ptr<DatabaseHandle> finish_database_open(DatabaseOpening opening,
                                                     const std::function<void(const std::string&)>& fatal) {
  auto opened = opening.get();
  if (!opened) {
    fatal(opened.error());
    std::abort();  // a fatal stop that returned
  }
  auto handle = std::make_shared<DatabaseHandle>(std::move(*opened));
  set_global_db(handle);
  return handle;
}

bool start_cloud_auto_connect(state::AppState& state) {
  auto url = state.surrealdb_cloud_url->get();
  auto token = state.surrealdb_cloud_token->get();
  if (!url || !token) return false;
  // `mutable` lets the task move its captures on; in a const lambda std::move would only yield
  // const values.
  runtime::spawn([url = std::move(*url), token = std::move(*token), cell = state.cloud_db]() mutable {
    cloud_auto_connect(std::move(url), std::move(token), std::move(cell));
  }, "cloud auto-connect");
  return true;
}

}  // namespace kestrune::db
