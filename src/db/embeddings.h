#pragma once
// Embedding vectors for memory facts, code functions and words: a local embedding server over
// HTTP when one is configured and healthy, else the local embedding program run once per batch.
// Both speak the same JSON: {"text": [...]} in, {"embeddings": [{"embedding": [...]}, ...]} out.
//
// The memory tools, the code graph and the model utilities call embed_texts with their own
// EmbeddingConfig; nothing is shared between calls.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::db {

using Embedding = std::vector<float>;

// The settings of one call. The defaults are the local installation's: the program on the
// search path, the memory model, the server on the loopback port, no GPU.
struct EmbeddingConfig {
  std::string cli_path = "vecturn";                             // a path, or a name looked up on PATH
  std::string model = "models/all-mpnet-base-v2-optimum";        // passed after "-m"
  std::optional<std::string> server_url = "http://127.0.0.1:8585";  // no trailing slash; absent: the program
  bool use_gpu = false;                                          // adds "-g"
  // The program is killed when it runs longer, as the server's /embed call gives up.
  std::chrono::milliseconds cli_timeout = std::chrono::seconds(120);
};

// One vector per element of the answer, in its order. No texts: an empty list at once, nothing
// contacted. Without a server address, or when its health probe fails, the program runs (on the
// blocking pool); once the probe succeeded, a failing /embed is the error (no fallback).
std::expected<std::vector<Embedding>, std::string> embed_texts(const EmbeddingConfig& config,
                                                               const std::vector<std::string>& texts);

// GET {server_url}/health within 2 s answered 2xx. False without an address; never an error.
bool check_embedding_server(const EmbeddingConfig& config);

// Runs the program with the request on its standard input and waits (at most cli_timeout) on
// the calling thread.
std::expected<std::vector<Embedding>, std::string> embed_via_cli(const EmbeddingConfig& config,
                                                                 const std::vector<std::string>& texts);

// "function {name} in {file}", " [tag, tag]" when tagged, then a line break and the code cut to
// 1000 bytes (never inside a character) when there is code.
std::string function_embedding_text(std::string_view name, std::string_view file_path,
                                    const std::optional<std::string>& code, const std::vector<std::string>& tags);

// The request body: {"text": [...]}.
std::string embedding_request_json(const std::vector<std::string>& texts);
// Reads an answer body; "Missing 'embeddings' in response" when it has no such array. A body that
// is not JSON says it was not understood, after `status` when the answer came over HTTP.
std::expected<std::vector<Embedding>, std::string> parse_embedding_answer(std::string_view body,
                                                                          std::optional<int> status = {});

}  // namespace kestrune::db
