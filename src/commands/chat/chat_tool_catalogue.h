#pragma once
// The tool definitions a chat branch offers the model for the tool names the user switched on.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::chat {

// Flat definitions (provider-side tools and function tools), one per recognised name, in order;
// unknown names are skipped, repeated names repeated.
std::vector<nlohmann::json> build_chat_tools(const std::vector<std::string>& names);

// Function tools only, in the function-calling form: x_search and web_search become
// brave_search, code tools are dropped, each name once.
std::vector<nlohmann::json> build_chat_function_tools(const std::vector<std::string>& names);

// {"type":"function","function":{name, description, parameters}} for each flat function tool.
std::vector<nlohmann::json> wrap_function_tools(const std::vector<nlohmann::json>& definitions);

// The short form of generate_image, generate_video and edit_image for the maker's service:
// {"name", "description", "parameters"}; none for any other name.
std::optional<nlohmann::json> media_tool_definition(const std::string& name);

// The tool names xAI's multi-agent models are offered: only the provider-side ones.
std::vector<std::string> xai_tool_names(const std::string& model, const std::vector<std::string>& tools);

}  // namespace kestrune::commands::chat
