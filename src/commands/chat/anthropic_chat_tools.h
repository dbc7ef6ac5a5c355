#pragma once
// The tool definitions the Claude chat offers, in Anthropic's tool form. Their texts are the
// Claude chat's own and differ in places from the general catalogue's.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::chat {

// One definition per recognised name, in order ("web_search" gives brave_search); other names
// give nothing. Repeated names are repeated.
std::vector<nlohmann::json> build_anthropic_chat_tools(const std::vector<std::string>& names);

}  // namespace kestrune::commands::chat
