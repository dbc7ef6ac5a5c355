/*
 * Owns the closing of the store's two clients and hands out locked access to it. Assignment and
 * destruction both run through close(), so clients are closed before their pointers go. The
 * process-wide slot has a mutex of its own, separate from the handle's lock.
 */
#include "db/database.h"

#include <atomic>

namespace kestrune::db {

Database::Database(std::string path, std::shared_ptr<surreal::Client> registry, std::shared_ptr<surreal::Client> memory)
    : path(std::move(path)), registry(std::move(registry)), memory(std::move(memory)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    path = std::move(other.path);
    registry = std::move(other.registry);
    memory = std::move(other.memory);
  }
  return *this;
}

Database::~Database() { close(); }

void Database::close() {
  if (registry) registry->close();
  if (memory) memory->close();
  // Emptied pointers make a second close() do nothing, as when the destructor follows an explicit
  // close.
  registry.reset();
  memory.reset();
}

DatabaseHandle::Guard DatabaseHandle::lock() { return Guard(std::unique_lock(mutex_), &database_); }

std::optional<DatabaseHandle::Guard> DatabaseHandle::try_lock_for(std::chrono::milliseconds timeout) {
  // Deferred, so that the timed attempt alone takes the mutex.
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!lock.try_lock_for(timeout)) return std::nullopt;
  return Guard(std::move(lock), &database_);
}

namespace {
std::mutex global_mutex;
std::shared_ptr<DatabaseHandle> global_handle;
}  // namespace

std::shared_ptr<DatabaseHandle> global_db() {
  std::lock_guard lock(global_mutex);
  return global_handle;
}

bool set_global_db(std::shared_ptr<DatabaseHandle> handle) {
  std::lock_guard lock(global_mutex);
  // Checked under the same lock as the store below, so two racing callers cannot both fill the
  // slot.
  if (global_handle) return false;
  global_handle = std::move(handle);
  return true;
}

}  // namespace kestrune::db
