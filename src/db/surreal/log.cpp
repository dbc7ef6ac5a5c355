/*
 * Finds or makes the logger for a target name: a new one takes the default logger's sinks and
 * current level, and a lost registration race returns the winner's logger.
 */
#include "db/surreal/log.h"

#include <spdlog/spdlog.h>

namespace kestrune::db {

std::shared_ptr<spdlog::logger> logger_for(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  const auto& base = spdlog::default_logger();
  auto created = std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
  created->set_level(base->level());
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(target)) return existing;  // registered meanwhile
  }
  return created;
}

}  // namespace kestrune::db
