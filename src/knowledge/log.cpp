#include "knowledge/log.h"

#include <mutex>

#include <spdlog/spdlog.h>

namespace kestrune::knowledge {

std::shared_ptr<spdlog::logger> logger_for(const std::string& target) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  const auto& base = spdlog::default_logger();
  auto created = std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
  created->set_level(base->level());
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(target)) return existing;  // registered elsewhere meanwhile
  }
  return created;
}

}  // namespace kestrune::knowledge
