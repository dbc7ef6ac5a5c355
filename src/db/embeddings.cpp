/*
 * Turns texts into vectors through the local server or, when there is none or its probe fails,
 * through a program run once for the batch. embed_texts chooses the way; both ways build their
 * request with embedding_request_json and end in parse_embedding_answer, so they accept the same
 * answers. Failures come back as message strings. No state is kept between calls.
 */
#include "db/embeddings.h"

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "process/child_process.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/error.h"

namespace kestrune::db {
namespace {

// The probe has a short limit of its own, so a dead server delays the switch to the program by
// seconds, not by the long limit of an embedding call.
constexpr auto kHealthTimeout = std::chrono::seconds(2);
constexpr auto kEmbedTimeout = std::chrono::seconds(120);
constexpr std::size_t kCodeExcerptBytes = 1000;
// A batch of code-graph texts answers about 8 KB per text; a cut answer would not parse.
constexpr std::size_t kAnswerCap = 256 * 1024 * 1024;

// Gives "404 Not Found" for 404, and the bare number when the status has no known phrase.
std::string status_with_reason(int status) {
  auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + (phrase ? " " + std::string(*phrase) : std::string());
}

// An element without an "embedding" array yields an empty vector instead of being dropped, so
// later vectors keep their positions in the answer.
Embedding vector_of(const nlohmann::json& element) {
  Embedding vector;
  if (!element.is_object()) return vector;
  auto found = element.find("embedding");
  if (found == element.end() || !found->is_array()) return vector;
  vector.reserve(found->size());
  for (const auto& number : *found) {
    if (number.is_number()) vector.push_back(number.get<float>());
  }
  return vector;
}

// Cut at the last character boundary at or before `max` bytes.
std::string_view utf8_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // Steps back while the byte at the cut is a continuation byte (10xxxxxx). With max 1000 and a
  // three-byte character starting at byte 999, byte 1000 is a continuation, so end becomes 999 and
  // the whole character is left out.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string embedding_request_json(const std::vector<std::string>& texts) {
  // The replace handler puts U+FFFD where a text holds invalid UTF-8; the default handler would
  // throw.
  return nlohmann::json{{"text", texts}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::vector<Embedding>, std::string> parse_embedding_answer(std::string_view body,
                                                                          std::optional<int> status) {
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error&) {
    return std::unexpected(status ? base::not_understood_text(*status, body) : base::answer_not_understood(body));
  }
  if (!answer.is_object()) return std::unexpected("Missing 'embeddings' in response");
  auto found = answer.find("embeddings");
  if (found == answer.end() || !found->is_array()) return std::unexpected("Missing 'embeddings' in response");
  std::vector<Embedding> vectors;
  vectors.reserve(found->size());
  for (const auto& element : *found) vectors.push_back(vector_of(element));
  return vectors;
}

bool check_embedding_server(const EmbeddingConfig& config) {
  if (!config.server_url) return false;
  net::ClientOptions options;
  options.timeout = kHealthTimeout;
  net::HttpClient client(options);
  net::Request request;
  request.url = *config.server_url + "/health";
  // Up is a 2xx status; the body is not read.
  auto response = client.open(std::move(request));
  // A failed connection or a time-out leaves no response and so counts as down.
  return response && response->status() >= 200 && response->status() <= 299;
}

std::expected<std::vector<Embedding>, std::string> embed_via_cli(const EmbeddingConfig& config,
                                                                 const std::vector<std::string>& texts) {
  std::vector<std::string> args{"--input-json", "-q", "-m", config.model};
  if (config.use_gpu) args.emplace_back("-g");
  process::RunOptions options;
  // The texts travel on standard input, not as arguments, so the batch is not bound by the command
  // line's length limit.
  options.stdin_text = embedding_request_json(texts);
  options.timeout = config.cli_timeout;
  options.output_cap = kAnswerCap;
  auto ran = process::run(config.cli_path, args, options);
  if (!ran) return std::unexpected(ran.error());
  // Tested before succeeded(), so that a stopped program gets its own message; the default limit
  // of 120000 ms reads as "120 s".
  if (ran->ending == process::Ending::TimedOut) {
    return std::unexpected("vecturn CLI failed: no answer within " +
                           std::to_string(config.cli_timeout.count() / 1000) + " s, the program was stopped");
  }
  if (!ran->succeeded()) return std::unexpected("vecturn CLI failed: " + base::to_utf8_lossy(ran->err.bytes));
  return parse_embedding_answer(base::to_utf8_lossy(ran->out.bytes));
}

std::expected<std::vector<Embedding>, std::string> embed_texts(const EmbeddingConfig& config,
                                                               const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<Embedding>{};
  // The probe runs anew for each batch. In the fallback the lambda borrows config and texts by
  // reference, which holds because get() keeps this call waiting until the program's result is
  // there.
  if (!config.server_url || !check_embedding_server(config)) {
    // The program may run for minutes: it waits on the blocking pool, not on a worker.
    return runtime::spawn_blocking_with_result([&config, &texts] { return embed_via_cli(config, texts); }).get();
  }
  net::ClientOptions options;
  options.timeout = kEmbedTimeout;
  net::HttpClient client(options);
  auto response = client.open(net::json_request("POST", *config.server_url + "/embed", embedding_request_json(texts)));
  if (!response) return std::unexpected(response.error().message);
  // Read before the status is judged, because a refusal's body becomes part of the error text.
  auto body = response->read_all();
  if (response->status() < 200 || response->status() > 299) {
    // A refusal whose body cannot be read counts as an empty one.
    return std::unexpected("Embedding server error " + status_with_reason(response->status()) + ": " +
                           (body ? base::to_utf8_lossy(*body) : std::string()));
  }
  // An answer cut short fails as its parse does, with the client's text.
  if (!body) return std::unexpected(body.error().message);
  return parse_embedding_answer(*body, response->status());
}

// For name "parse", file "src/a.cpp" and tags "io" and "json" the first line is "function parse in
// src/a.cpp [io, json]". Changing this format changes the vectors, so texts embedded earlier would
// no longer compare evenly with new ones.
std::string function_embedding_text(std::string_view name, std::string_view file_path,
                                    const std::optional<std::string>& code, const std::vector<std::string>& tags) {
  std::string text = "function " + std::string(name) + " in " + std::string(file_path);
  if (!tags.empty()) {
    text += " [";
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (i > 0) text += ", ";
      text += tags[i];
    }
    text += "]";
  }
  // Code that is present but empty still adds the line break; absent code adds nothing.
  if (code) {
    text += "\n";
    text += utf8_cut(*code, kCodeExcerptBytes);
  }
  return text;
}

}  // namespace kestrune::db
