#include "commands/computer_use/computer_use_seams.h"

#include <mutex>

#include "base/logger.h"

namespace kestrune::commands::computer_use {
namespace {

std::mutex seams_mutex;
ActivityWriter activity_writer;
PermissionRegistrar registrar;

}  // namespace

void set_activity_writer(ActivityWriter writer) {
  std::lock_guard lock(seams_mutex);
  activity_writer = std::move(writer);
}

void set_permission_registrar(PermissionRegistrar value) {
  std::lock_guard lock(seams_mutex);
  registrar = std::move(value);
}

void write_activity(shell::AppHandle& app, const ActivityEntry& entry) {
  ActivityWriter writer;
  {
    std::lock_guard lock(seams_mutex);
    writer = activity_writer;
  }
  if (writer) return writer(app, entry);
  base::logger_for("kestrune_lib::commands::computer_use")
      ->info("[cu] {} {}: {}", entry.source_label, entry.category, entry.summary);
}

PermissionRegistrar permission_registrar() {
  std::lock_guard lock(seams_mutex);
  return registrar;
}

}  // namespace kestrune::commands::computer_use
