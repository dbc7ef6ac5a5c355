#pragma once
// Bodies of xAI's Responses replies for loopback fakes: one that calls a tool and one with a final
// text, each with its token usage.

#include <string_view>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace kestrune::fakes {

// An xAI Responses reply that calls one tool.
inline Reply xai_tool_call(std::string_view call_id, std::string_view name, const nlohmann::json& args) {
  return Reply::json(
      200, nlohmann::json{{"output",
                           {{{"type", "function_call"}, {"call_id", call_id}, {"name", name}, {"arguments", args.dump()}}}},
                          {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
               .dump());
}

// An xAI Responses reply with a final text.
inline Reply xai_text(std::string_view text, int input = 10, int output = 5) {
  return Reply::json(
      200, nlohmann::json{{"output",
                           {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", text}}}}}}},
                          {"usage", {{"prompt_tokens", input}, {"completion_tokens", output}}}}
               .dump());
}

}  // namespace kestrune::fakes
