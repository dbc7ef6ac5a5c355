#pragma once
// The eleven function tools a voice session offers the model.

#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::voice {

std::vector<nlohmann::json> voice_tool_schema();

}  // namespace kestrune::commands::voice
