#pragma once
// The text of a Responses API reply: the "output_text" parts of its "message" output items.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::providers {

// The string "text" of each "output_text" part of one output item, in order; none when the
// item is not a "message".
std::vector<std::string> message_texts(const nlohmann::json& item);

// The texts of every "message" item of the reply's "output", joined by `separator`; empty for a
// reply without an "output" list.
std::string responses_text(const nlohmann::json& reply, std::string_view separator = "");

}  // namespace kestrune::providers
