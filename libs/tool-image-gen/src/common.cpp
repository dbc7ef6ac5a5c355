#include "common.h"

#include <array>
#include <cstdio>
#include <random>

#include "base/uuid.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "net/error_message.h"
#include "tool_image_gen/image_gen.h"
#include "trellion/sdk/error.h"

namespace image_gen::detail {
std::uint64_t Stopwatch::elapsed_ms() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

BranchResult<std::string> resolve_key(const std::optional<std::string>& api_key, const char* variable) {
  if (api_key) return *api_key;
  if (auto value = kestrune::base::utf8_env(variable)) return *value;
  const std::string name(variable);
  return std::unexpected(
      BranchFailure{name + " not set. Provide api_key in input or set " + name + " env var.", std::nullopt});
}

std::string status_text(int status) {
  const auto phrase = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

kestrune::net::HttpClient make_client() {
  const Endpoints settings = endpoints();
  kestrune::net::ClientOptions options;
  options.timeout = settings.total_timeout;
  options.idle_timeout = settings.idle_timeout;
  return kestrune::net::HttpClient(options);
}

BranchResult<kestrune::net::ResponseStream> post_open(const std::string& url,
                                                      std::vector<std::pair<std::string, std::string>> headers,
                                                      std::string body, const PostTexts& texts) {
  kestrune::net::Request request;
  request.method = "POST";
  request.url = url;
  // The key the request carries, hidden in whatever the provider echoes of it.
  std::string key;
  for (auto& [name, value] : headers) {
    if (name == "Authorization" && value.starts_with("Bearer ")) key = value.substr(7);
    if (name == "x-goog-api-key" || name == "x-api-key") key = value;
    request.headers.push_back({std::move(name), std::move(value)});
  }
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  auto opened = make_client().open(std::move(request));
  if (!opened) return std::unexpected(BranchFailure{texts.send_failed, opened.error().message});
  const int status = opened->status();
  if (status < 200 || status > 299) {
    auto text = opened->read_all();
    return std::unexpected(BranchFailure{
        texts.refused + " (" + status_text(status) + "): " +
            (text ? kestrune::net::error_detail(*text, status, {key}) : std::string("Unknown error")),
        std::nullopt});
  }
  return std::move(*opened);
}

BranchResult<std::string> post_json(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                    std::string body, const PostTexts& texts, const std::string& read_failed) {
  auto opened = post_open(url, std::move(headers), std::move(body), texts);
  if (!opened) return std::unexpected(opened.error());
  auto text = opened->read_all();
  if (!text) return std::unexpected(BranchFailure{read_failed.empty() ? text.error().message : read_failed,
                                                  text.error().message});
  return std::move(*text);
}

std::optional<std::string> base64_fault(const std::string& text) {
  auto decoded = kestrune::base::base64_decode(text);
  if (decoded) return std::nullopt;
  return decoded.error();
}

ImageGenOutput output(const Stopwatch& clock, std::string provider, std::string model, const ImageGenInput& input,
                      std::vector<ImageGenImage> images, std::optional<std::string> revised_prompt) {
  ImageGenOutput result;
  result.generation_time_ms = clock.elapsed_ms();
  result.id = kestrune::base::uuid_v4_text();
  result.provider = std::move(provider);
  result.model = std::move(model);
  result.prompt = input.prompt;
  result.images = std::move(images);
  result.revised_prompt = std::move(revised_prompt);
  return result;
}

}  // namespace image_gen::detail
