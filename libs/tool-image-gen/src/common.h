#pragma once
// The request frame every branch shares: timing, ids, key lookup, the one POST and its status
// check, the base64 check, the pictures of a "data" reply and the generateContent image call that
// the Gemini API and Vertex AI both answer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "records/records.h"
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

// A "data" answer (xAI and OpenAI), decoded as `Reply` (XAIResponse or OpenAIResponse): the
// pictures and the first element's "revised_prompt". The base64 texts move out of the decoded reply.
struct DataImages {
  std::vector<ImageGenImage> images;
  std::optional<std::string> revised_prompt;
};
struct DataTexts {
  std::string parse_failed;
  std::string invalid_data;
  std::string no_images;
};
template <class Reply>
BranchResult<DataImages> images_from_data(std::string_view body, const std::string& format, const DataTexts& texts) {
  auto reply = kestrune::records::from_text<Reply>(body);
  if (!reply) return std::unexpected(BranchFailure{texts.parse_failed, std::move(reply.error())});
  DataImages result;
  for (std::uint32_t position = 0; position < reply->data.size(); ++position) {
    auto& item = reply->data[position];
    if (!item.b64_json) continue;
    if (auto fault = base64_fault(*item.b64_json)) return std::unexpected(BranchFailure{texts.invalid_data, fault});
    result.images.push_back({std::move(*item.b64_json), format, position});
  }
  if (result.images.empty()) return std::unexpected(BranchFailure{texts.no_images, std::nullopt});
  result.revised_prompt = std::move(reply->data.front().revised_prompt);
  return result;
}

// One generateContent call of a Gemini image model: the body (the prompt, the aspect ratio and the
// image size), the answer read whole or one chunk a line, thought parts skipped. `texts` name the
// service in its failures.
struct GenerateContentTexts {
  PostTexts post;
  std::string invalid_data;  // "Gemini returned invalid base64 image data"
  std::string no_images;     // "No images returned from Gemini API"
};
BranchResult<ImageGenOutput> generate_content(const ImageGenInput& input, const std::string& model,
                                              const std::string& url,
                                              std::vector<std::pair<std::string, std::string>> headers,
                                              const GenerateContentTexts& texts, std::string provider_word);

ImageGenOutput output(const Stopwatch& clock, std::string provider, std::string model, const ImageGenInput& input,
                      std::vector<ImageGenImage> images, std::optional<std::string> revised_prompt);

}  // namespace image_gen::detail
