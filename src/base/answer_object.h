#pragma once
// A success's body read as the JSON object an answer is taken from. JSON that is no object ("[]",
// "null", "\"ok\"", 42) holds none of an answer's members, so a lenient reader would take it for an
// answer that is empty; it is an answer not understood, like a body that is no JSON at all.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::base {

// The object `body` holds; otherwise what `not_understood_text` says of it: "200 OK: the answer
// was not understood (unexpected JSON)", "… (not JSON)", "… (an HTML page)", "… (an empty body)".
std::expected<nlohmann::json, std::string> answer_object(int status, std::string_view body);

}  // namespace kestrune::base
