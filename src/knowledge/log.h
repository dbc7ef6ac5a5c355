#pragma once
// Named spdlog loggers for the knowledge store, sharing the default logger's sinks.

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace kestrune::knowledge {

std::shared_ptr<spdlog::logger> logger_for(const std::string& target);

}  // namespace kestrune::knowledge
