#pragma once
// The local embedding server's wire format for the fake server: GET /health, and POST /embed
// taking {"text": [...]} and answering {"embeddings": [{"embedding": [...]}, ...]}.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace kestrune::fakes {

inline Reply embedding_answer(const std::vector<std::vector<float>>& vectors) {
  nlohmann::json embeddings = nlohmann::json::array();
  for (const auto& vector : vectors) embeddings.push_back({{"embedding", vector}});
  return Reply::json(200, nlohmann::json{{"embeddings", embeddings}}.dump());
}

// A healthy server answering /embed with `embed`.
inline void serve_embeddings(FakeServer& server, Reply embed) {
  server.on("GET", "/health", Reply::json(200, R"({"status":"ok"})"));
  server.on("POST", "/embed", std::move(embed));
}

}  // namespace kestrune::fakes
