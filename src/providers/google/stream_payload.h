#pragma once
// Reads the payloads of one streamed generate-content answer into a turn: the text, the function
// calls, the token counts, the web citations and the stop reason, or the error sent inside the
// stream. Payloads of any shape are read; what is not understood is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::providers::google::agent {

struct FunctionCall {
  std::string name;
  nlohmann::json args;
};

struct TurnResponse {
  std::string text;
  std::vector<FunctionCall> calls;
  std::uint64_t prompt_tokens = 0;
  std::uint64_t candidate_tokens = 0;
  std::vector<std::string> citations;
  std::string stop_reason = "end_turn";
  std::optional<std::string> error;  // an error object sent inside the stream
};

// Adds one payload (a "data: " line, parsed) to `turn`.
void read_payload(const nlohmann::json& payload, TurnResponse& turn);

}  // namespace kestrune::providers::google::agent
