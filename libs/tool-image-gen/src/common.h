#pragma once
// The request frame every branch shares: timing, ids, key lookup, the one POST and its status
// check, the base64 check and the pictures of a "predictions" or "data" list.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "tool_image_gen/types.h"

namespace image_gen::detail {

class Stopwatch {
 public:
  std::uint64_t elapsed_ms() const;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// `api_key` when present (empty too), else the variable when set and valid UTF-8:
// "{variable} not set. Provide api_key in input or set {variable} env var."
BranchResult<std::string> resolve_key(const std::optional<std::string>& api_key, const char* variable);

// "429 Too Many Requests"; "<unknown status code>" in place of a phrase the code lacks.
std::string status_text(int status);

struct PostTexts {
  std::string send_failed;  // "Failed to send request to xAI API"
  std::string refused;      // "xAI API error" (followed by " (status): body")
};

// The client with the configured time-outs.
kestrune::net::HttpClient make_client();

// POSTs `body` with "Content-Type: application/json" and `headers`; a 2xx answer is handed back
// still open, anything else fails with the refusal text and the body ("Unknown error" when it
// cannot be read).
BranchResult<kestrune::net::ResponseStream> post_open(const std::string& url,
                                                      std::vector<std::pair<std::string, std::string>> headers,
                                                      std::string body, const PostTexts& texts);

// The same, with the whole 2xx body read; a read failure gives `read_failed` (cause: the
// transport error).
BranchResult<std::string> post_json(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                    std::string body, const PostTexts& texts, const std::string& read_failed);

// Strict standard base64 (canonical padding); the decoded bytes are dropped at once.
std::optional<std::string> base64_fault(const std::string& text);

// A "predictions" answer (Imagen on either API): each element with "bytesBase64Encoded" is a
// picture at its position, its format from "mimeType". Nothing when the answer does not decode.
struct PredictionTexts {
  std::string invalid_data;
  std::string no_images;
};
BranchResult<std::vector<ImageGenImage>> images_from_predictions(const nlohmann::json& answer,
                                                                 const std::string& parse_failed,
                                                                 const PredictionTexts& texts);

// A "data" answer (xAI and OpenAI): the pictures and the first element's "revised_prompt".
struct DataImages {
  std::vector<ImageGenImage> images;
  std::optional<std::string> revised_prompt;
};
struct DataTexts {
  std::string parse_failed;
  std::string invalid_data;
  std::string no_images;
};
BranchResult<DataImages> images_from_data(const std::string& body, const std::string& format, const DataTexts& texts);

ImageGenOutput output(const Stopwatch& clock, std::string provider, std::string model, const ImageGenInput& input,
                      std::vector<ImageGenImage> images, std::optional<std::string> revised_prompt);

}  // namespace image_gen::detail
