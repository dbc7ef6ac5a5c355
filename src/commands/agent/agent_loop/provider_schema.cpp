#include "commands/agent/agent_loop/provider_schema.h"

namespace kestrune::commands::agent::agent_loop {

using nlohmann::json;

json tools_to_provider_schema(std::string_view provider, std::string name, std::string description,
                              json properties, std::vector<std::string> required) {
  json names = json::array();
  for (auto& entry : required) names.push_back(std::move(entry));
  if (provider == "anthropic") {
    return {{"name", std::move(name)},
            {"description", std::move(description)},
            {"input_schema", {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(names)}}}};
  }
  return {{"type", "function"},
          {"function",
           {{"name", std::move(name)},
            {"description", std::move(description)},
            {"strict", true},
            {"parameters",
             {{"type", "object"},
              {"properties", std::move(properties)},
              {"required", std::move(names)},
              {"additionalProperties", false}}}}}};
}

}  // namespace kestrune::commands::agent::agent_loop
