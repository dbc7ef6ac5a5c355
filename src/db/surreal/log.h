#pragma once
// Loggers named after their target ("kestrune_lib::db"), writing to the default logger's sinks.

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace kestrune::db {

std::shared_ptr<spdlog::logger> logger_for(const std::string& target);

}  // namespace kestrune::db
