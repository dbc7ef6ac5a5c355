#pragma once
// The logger named after a module's log target ("kestrune_lib::commands::usage"), writing to the
// default logger's sinks at its level. Made and registered on first use, so every line a module
// writes carries its target, also when nothing registered that logger at start.

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace kestrune::base {

inline std::shared_ptr<spdlog::logger> logger_for(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto created = spdlog::default_logger()->clone(target);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(target)) return existing;  // registered meanwhile
  }
  return created;
}

}  // namespace kestrune::base
